# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads variant, g++-mingw-w64-x86-64-posix, so std::thread and friends
# exist). Used by `make test-windows`:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The test programs run under Wine through scripts/wine-run, with a Wine
# prefix of their own in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DZ_MINGW}-windres)

# Libraries and headers from the cross root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DZ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and GoogleTest's test discovery) start every .exe through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wine)
