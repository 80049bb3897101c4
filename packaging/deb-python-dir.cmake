# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once it has installed the components
# into their staging folders and before it packs them: a Debian package puts
# a module in /usr/lib/python3/dist-packages, where every python3 3.X of
# Debian looks, whatever folder the build installs it into by hand
# (lib/python3.X/dist-packages under a prefix other than /usr).
set(dz_staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/python/usr/lib")
file(GLOB dz_versioned LIST_DIRECTORIES true "${dz_staged}/python3.*/dist-packages/dezadari")
foreach(dz_module IN LISTS dz_versioned)
  if(EXISTS "${dz_staged}/python3/dist-packages/dezadari")
    message(FATAL_ERROR "the module is staged twice: in ${dz_module} and in ${dz_staged}/python3/dist-packages")
  endif()
  file(MAKE_DIRECTORY "${dz_staged}/python3/dist-packages")
  file(RENAME "${dz_module}" "${dz_staged}/python3/dist-packages/dezadari")
  # python3.X/dist-packages and python3.X, now empty.
  get_filename_component(dz_dir "${dz_module}" DIRECTORY)
  foreach(dz_up 1 2)
    file(GLOB dz_left "${dz_dir}/*")
    if(NOT dz_left)
      file(REMOVE_RECURSE "${dz_dir}")
    endif()
    get_filename_component(dz_dir "${dz_dir}" DIRECTORY)
  endforeach()
endforeach()
