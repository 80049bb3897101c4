// names.cpp - the derived file names of a run.
#include "names.h"

namespace {

// Copies s into t from position at on; returns the position after it.
template <std::size_t N>
std::size_t put(Text<N>& t, std::size_t at, std::string_view s) {
    for (char ch : s) t.c[at++] = ch;
    return at;
}

}  // namespace

void form_names(const Text<12>& FNAME, Text<30>& FPATH, Text<32>& FTXT, Text<32>& FBMP) {
    static_assert(DATA_DIR.size() == 12);
    FPATH = Text<30>();
    put(FPATH, put(FPATH, 0, DATA_DIR), FNAME.view());  // positions 25 to 30 stay blank

    std::size_t p = 0;  // 0-based index of the first blank: at most 24
    while (FPATH.c[p] != ' ') ++p;
    const std::string_view head = FPATH.view().substr(0, p);
    FTXT = Text<32>();
    put(FTXT, put(FTXT, 0, head), ".txt");
    FBMP = Text<32>();
    put(FBMP, put(FBMP, 0, head), "eig.bmp");
}
