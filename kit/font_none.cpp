// font_none.cpp - the font layer of a build without a glyph rasteriser (the
// Windows build until its GDI rasteriser exists): no font can be opened, so
// select font fails and texts are not drawn; everything else of a chart is.
#include "font.h"

namespace kit::detail {

void prepare_fonts() {}

void warm_fonts() {}

bool fonts_ready() { return false; }

std::shared_ptr<Font> open_font(const FontSpec&) { return nullptr; }

std::optional<FaceFile> fontconfig_face(const std::string&) { return std::nullopt; }

std::optional<FaceFile> fontconfig_face_for(const std::string&, char32_t) { return std::nullopt; }

std::optional<FaceFile> known_face(const std::string&) { return std::nullopt; }

}  // namespace kit::detail
