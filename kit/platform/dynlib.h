// dynlib.h - functions of a library loaded at run time.
//
// SDL2 (only where there is a display) and fontconfig (only for a typeface
// outside the known font files) are opened at run time (platform::open_library), so that a headless
// run with the usual typeface never pays for loading them. Each keeps a table
// of function pointers whose types come from the library's own declarations.
#pragma once

#include "platform.h"

namespace kit::detail {

// Points f at the function called name in lib; false when lib has no such symbol.
template <typename F>
bool load_symbol(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(platform::library_symbol(lib, name));
    return f != nullptr;
}

}  // namespace kit::detail
