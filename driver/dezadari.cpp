// dezadari.cpp - the main program DEZADARI and the tables of a run.
//
// The run is one straight pass; every table is static, sized at build time
// and handed to the routines by reference. A failure to read the data file
// ends the run inside read_at_file() with its error report; the eigen
// solution's outcome is examined only to tell the user when the maps cannot
// mean anything (tell_solution_outcome).
#include "dezadari.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "analysis.h"
#include "atfile.h"
#include "chartpage.h"
#include "console.h"
#include "names.h"
#include "runtime.h"

namespace {

// The banner's Japanese lines as the program's own Shift JIS (code page 932)
// bytes; the readings in the comments are for the reader of this file.
// Note "\x95\\" in BANNER_3: a trail byte 0x5C of a two-byte character.
constexpr std::string_view PLUSES = "+++++++++++++++++++++++++++++++++++++++++++++++++++++++";
// このプログラムは32秒間の多心拍連続ATの主成分を求め、
constexpr std::string_view BANNER_2 =
    "\x82\xb1\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xcd"
    "32\x95"
    "b\x8a\xd4\x82\xcc\x91\xbd\x90S\x94\x8f\x98"
    "A\x91\xb1"
    "AT\x82\xcc\x8e\xe5\x90\xac\x95\xaa\x82\xf0\x8b\x81\x82\xdf\x81"
    "A";
// 1st,2nd,3rd主成分因子負荷量をmap表示するものです。
constexpr std::string_view BANNER_3 =
    "1st,2nd,3rd\x8e\xe5\x90\xac\x95\xaa\x88\xf6\x8eq\x95\x89\x89\xd7\x97\xca\x82\xf0map"
    "\x95\\\x8e\xa6\x82\xb7\x82\xe9\x82\xe0\x82\xcc\x82\xc5\x82\xb7\x81"
    "B";
// 動かす前にATデータ＊.txtがドライブd:のフォルダ\data\map
constexpr std::string_view BANNER_5 =
    "\x93\xae\x82\xa9\x82\xb7\x91O\x82\xc9"
    "AT\x83"
    "f\x81[\x83^\x81\x96.txt\x82\xaa\x83h\x83\x89\x83"
    "C\x83ud:\x82\xcc\x83t\x83H\x83\x8b\x83_\\data\\map";
// にあることを確認してください。
constexpr std::string_view BANNER_6 =
    "\x82\xc9\x82\xa0\x82\xe9\x82\xb1\x82\xc6\x82\xf0\x8am\x94"
    "F\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";
// ATデータファイルを入力してください。 (xxx.txt):
constexpr std::string_view PROMPT =
    "AT\x83"
    "f\x81[\x83^\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B (xxx.txt):";
static_assert(PLUSES.size() == 55 && BANNER_2.size() == 52 && BANNER_3.size() == 50 &&
                  BANNER_5.size() == 55 && BANNER_6.size() == 30 && PROMPT.size() == 47,
              "the banner's byte lengths are fixed");

// The names of the run.
Text<12> FNAME;
Text<30> FPATH;
Text<32> FTXT;
Text<32> FBMP;

// The numeric tables of the run.
std::int32_t NA = 0;
RawTable IAT;  // zero at program start
ChannelTable XAT;
Vec60 AVE;
Vec60 XM;
Matrix60 COV;
Vec60 VAR;
Vec60 EIG;
Vec60 WK;
Loadings FL;
MapValues IFL;

// Tells the user, once, when the maps cannot show principal components: data
// without variation (every loading 0, the run counts as a success) or an
// eigen solution beyond single precision (the maps are drawn as the rules
// give them, and the run ends with status 1).
void tell_solution_outcome(std::int32_t ICODE) {
    switch (solution_outcome(COV, EIG, VAR)) {
        case SolutionOutcome::MEANINGFUL:
            break;
        case SolutionOutcome::NO_VARIATION:
            kit::note("no variation between the beats: every loading is 0");
            break;
        case SolutionOutcome::OVERFLOWED:
            kit::report("the eigen solution overflowed single precision (result code " + std::to_string(ICODE) +
                        "): the maps are not meaningful");
            break;
    }
}

// The report of a file name that could not be read for want of input: a
// folder (or another unreadable thing) on standard input, a quote left open
// at the end, or an input that ended with nothing typed.
[[noreturn]] void fail_console_read() {
    const console::Reader& in = console::input();
    if (in.io_errno() == EISDIR) kit::fail("standard input is a folder: no file name can be read from it");
    if (in.io_errno() != 0)
        kit::fail("read error on standard input (" + std::string(std::strerror(in.io_errno())) + ")");
    if (in.ended_in_quote())
        kit::fail(std::string("standard input ended inside the quoted file name: its closing ") + in.quote() +
                  " is missing");
    kit::fail("standard input ended before a file name was typed");
}

// A typed name that cannot name a file ends the run before anything is
// opened: a blank one (only blanks inside quotes, or a blank first) and one
// that holds a NUL byte.
void refuse_unusable_name() {
    switch (name_fault(FNAME)) {
        case NameFault::NONE:
            break;
        case NameFault::BLANK:
            kit::fail("the file name typed is blank: type the stem of the data file's name");
        case NameFault::NUL_BYTE:
            kit::fail("the file name typed holds a NUL byte: type the stem of the data file's name");
    }
}

}  // namespace

void DEZADARI() {
    // 1. Banner and prompt.
    console::write({PLUSES});
    console::write({console::sjis(BANNER_2)});
    console::write({console::sjis(BANNER_3)});
    console::write({""});
    console::write({console::sjis(BANNER_5)});
    console::write({console::sjis(BANNER_6)});
    console::write({PLUSES});
    console::write({console::sjis(PROMPT)});

    // 2. The stem, cut to 12 characters or blank-padded.
    switch (console::read({console::Target(FNAME.c, FNAME.size())})) {
        case console::ReadStatus::OK:
            break;
        case console::ReadStatus::SYNTAX_ERROR:
            kit::fail("list-directed I/O syntax error, console input (the file name)");
        default:
            fail_console_read();
    }

    keep_whole_characters(FNAME);
    refuse_unusable_name();

    // 3. to 5. The derived names, the echo, the data file read whole and closed.
    form_names(FNAME, FPATH, FTXT, FBMP);
    console::write({"reading a file  :", FTXT.view()});
    read_at_file(FTXT.view(), NA, IAT);

    // 6. The kept channels, their means and the centring.
    select_channels(IAT, NA, XAT);
    centre_channels(XAT, AVE, NA);

    // 7. The covariance matrix; its diagonal is kept before the eigen solution replaces it.
    console::write({"calculating correlation matrix"});
    CR(XAT.data(), XM.data(), COV.data(), NA);
    for (int K = 1; K <= KEPT; ++K) VAR(K) = COV(K, K);
    for (int L = 1; L <= 3; ++L) {
        for (int K = 1; K <= KEPT; ++K) IFL(K, L) = 0;
    }

    // 8. The principal components, their loadings and the map values.
    console::write({"calculating eigen_vector"});
    tell_solution_outcome(principal_components(COV, EIG, WK, VAR, FL, IFL));

    // 9. The chart page and its bitmap.
    chart_page(IFL, FNAME.view(), FBMP.view());

    // 10. Plain stop.
    console::flush();
}
