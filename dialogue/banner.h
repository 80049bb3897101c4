// banner.h - the dialogue's greeting and its question, as the program
// writes them: the Japanese lines are the program's own Shift JIS (code page
// 932) bytes, each with its UTF-8 form made at build time (cp932.h).
#pragma once

#include <string_view>

#include "cp932.h"

namespace banner {

// The readings in the comments are for the reader of this file. Note "\x95\\" in BANNER_3: a trail byte 0x5C of a two-byte character.
inline constexpr std::string_view PLUSES = "+++++++++++++++++++++++++++++++++++++++++++++++++++++++";
// このプログラムは32秒間の多心拍連続ATの主成分を求め、
inline constexpr console::ProgramText BANNER_2{
    "\x82\xb1\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xcd"
    "32\x95"
    "b\x8a\xd4\x82\xcc\x91\xbd\x90S\x94\x8f\x98"
    "A\x91\xb1"
    "AT\x82\xcc\x8e\xe5\x90\xac\x95\xaa\x82\xf0\x8b\x81\x82\xdf\x81"
    "A"};
// 1st,2nd,3rd主成分因子負荷量をmap表示するものです。
inline constexpr console::ProgramText BANNER_3{
    "1st,2nd,3rd\x8e\xe5\x90\xac\x95\xaa\x88\xf6\x8eq\x95\x89\x89\xd7\x97\xca\x82\xf0map"
    "\x95\\\x8e\xa6\x82\xb7\x82\xe9\x82\xe0\x82\xcc\x82\xc5\x82\xb7\x81"
    "B"};
// 動かす前にATデータ＊.txtがドライブd:のフォルダ\data\map
inline constexpr console::ProgramText BANNER_5{
    "\x93\xae\x82\xa9\x82\xb7\x91O\x82\xc9"
    "AT\x83"
    "f\x81[\x83^\x81\x96.txt\x82\xaa\x83h\x83\x89\x83"
    "C\x83ud:\x82\xcc\x83t\x83H\x83\x8b\x83_\\data\\map"};
// にあることを確認してください。
inline constexpr console::ProgramText BANNER_6{
    "\x82\xc9\x82\xa0\x82\xe9\x82\xb1\x82\xc6\x82\xf0\x8am\x94"
    "F\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B"};
// ATデータファイルを入力してください。 (xxx.txt):
inline constexpr console::ProgramText PROMPT{
    "AT\x83"
    "f\x81[\x83^\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B (xxx.txt):"};
static_assert(PLUSES.size() == 55 && BANNER_2.cp932().size() == 52 && BANNER_3.cp932().size() == 50 &&
                  BANNER_5.cp932().size() == 55 && BANNER_6.cp932().size() == 30 && PROMPT.cp932().size() == 47,
              "the banner's byte lengths are fixed");

}  // namespace banner
