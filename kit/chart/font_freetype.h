// font_freetype.h - where the FreeType backend finds a typeface's file: the
// known files and fontconfig. Exposed so that tests hold the known files
// against fontconfig's choice; nothing outside the backend needs it.
#pragma once

#include <optional>
#include <string>

namespace kit::detail {

// A font file and the index of the face within it.
struct FaceFile {
    std::string path;
    int index = 0;
    bool operator==(const FaceFile&) const = default;
};

// The face fontconfig alone picks for a family name, or nullopt when it finds
// nothing that carries the name or a family configured as its equivalent
// (fontconfig's own fallback to some other family does not count).
std::optional<FaceFile> fontconfig_face(const std::string& family);

// The face fontconfig picks for the character c in place of family, which
// lacks it; nullopt when it finds none that has the character.
std::optional<FaceFile> fontconfig_face_for(const std::string& family, char32_t c);

// The first existing file of the known-file table for a family name, or nullopt.
std::optional<FaceFile> known_face(const std::string& family);

}  // namespace kit::detail
