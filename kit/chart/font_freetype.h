// font_freetype.h - where the FreeType backend finds a typeface's file: the
// known files and fontconfig. Exposed so that tests hold the known files
// against fontconfig's choice; nothing outside the backend needs it.
//
// The program's own typeface, Times New Roman, is looked for first among the
// few files that carry it or its metric-compatible families in Debian's font
// packages (see kKnownFiles in font_freetype.cpp); every other name, and Times
// New Roman where none of those files exists, goes to fontconfig. This keeps
// fontconfig's start (it parses some fifty XML files, several milliseconds)
// off the common path of a run, and so is fontconfig itself: it is loaded at
// run time (dlopen) by the first lookup that needs it, and where it cannot be
// loaded such a lookup finds nothing. A character the typeface lacks is drawn
// from the face fontconfig picks for it (fontconfig_face_for).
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
