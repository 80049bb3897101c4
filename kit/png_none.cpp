// png_none.cpp - the PNG encoder of a build without one (Windows, until its
// own encoder is used): nothing is written. The command line refuses the
// format before a file is made, so this is reached by no run of the program.
#include "png.h"

namespace kit::detail {

bool encode_png(ByteSink&, const Canvas&, const Rect&, std::string& reason) {
    reason = "png is not available in this build";
    return false;
}

}  // namespace kit::detail
