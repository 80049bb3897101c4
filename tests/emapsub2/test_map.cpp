// test_map.cpp - SP1, INTPL, SMAP and MAP1 against a recording chart.
//
// The drawing is compared as calls (moves, lines, texts, fonts, colours) in
// logical coordinates; expected points are given in plotter coordinates and
// projected with detail::project, so these tests do not depend on pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "map1.h"
#include "plotter.h"
#include "recording_chart.h"
#include "runtime.h"
#include "smap.h"

using dztest::Kind;
using dztest::Op;

namespace {

MapGrid MAPV;  // the grid of the map under test

Op at(Kind kind, std::int32_t A, std::int32_t R) {
    const kit::Point16 p = detail::project(A, R);
    return {kind, p.x, p.y, {}};
}

void fill_map(std::int16_t value) {
    for (int IX = 1; IX <= 11; ++IX)
        for (int IY = 1; IY <= 6; ++IY) MAPV(IX, IY) = value;
}

// A segment in plotter coordinates: from (a1, r1) to (a2, r2).
struct Seg {
    std::int32_t a1, r1, a2, r2;
};

// The segments of a recording: every line must directly follow a move (each
// segment starts with a move and ends with a draw); other moves draw nothing.
std::vector<std::pair<Op, Op>> segments(const std::vector<Op>& ops) {
    std::vector<std::pair<Op, Op>> out;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == Kind::line) {
            EXPECT_TRUE(i > 0 && ops[i - 1].kind == Kind::move) << "a line without its own move at op " << i;
            if (i > 0) out.emplace_back(ops[i - 1], ops[i]);
        } else {
            EXPECT_EQ(ops[i].kind, Kind::move) << "unexpected " << ops[i];
        }
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- SP1, INTPL

struct Sp1Case {
    const char* name;
    std::int32_t IX1, IY1, IX2, IY2, KDIR;
    std::int16_t V1, V2;
    float CL;
    std::int32_t KDIR_out, IA, IR;  // IA, IR = 777, 888 when they must stay untouched
};

TEST(SP1, CrossingTestAndInterpolatedPoint) {
    const Sp1Case cases[] = {
        {"angular edge, T = 700/13", 1, 1, 2, 1, ALONG_ANGLE, 17, 4, 10.0f, ALONG_ANGLE, 53, 0},
        {"ring edge, T = 300/11", 4, 2, 4, 3, ALONG_RING, -3, 8, 0.0f, ALONG_RING, 300, 127},
        {"halfway rising", 1, 1, 2, 1, ALONG_ANGLE, 5, 15, 10.0f, ALONG_ANGLE, 50, 0},
        {"halfway falling", 1, 1, 2, 1, ALONG_ANGLE, 15, 5, 10.0f, ALONG_ANGLE, 50, 0},
        {"-100 to 100 at 0", 3, 5, 3, 6, ALONG_RING, -100, 100, 0.0f, ALONG_RING, 200, 450},
        {"first node on the level", 2, 3, 3, 3, ALONG_ANGLE, 10, 15, 10.0f, ALONG_ANGLE, 100, 200},
        {"second node on the level", 2, 3, 2, 4, ALONG_RING, 15, 10, 10.0f, ALONG_RING, 100, 300},
        {"second node on the level at the seam", 10, 4, 11, 4, ALONG_ANGLE, 3, 10, 10.0f, ALONG_ANGLE,
         1000, 300},
        {"truncated towards the first node", 6, 1, 7, 1, ALONG_ANGLE, 0, 30, 20.0f, ALONG_ANGLE, 566,
         0},
        {"both on the level", 1, 1, 2, 1, ALONG_ANGLE, 10, 10, 10.0f, 0, 777, 888},
        {"both above", 1, 1, 1, 2, ALONG_RING, 11, 90, 10.0f, 0, 777, 888},
        {"both below", 1, 1, 1, 2, ALONG_RING, -90, 9, 10.0f, 0, 777, 888},
    };
    for (const Sp1Case& c : cases) {
        fill_map(0);
        MAPV(c.IX1, c.IY1) = c.V1;
        MAPV(c.IX2, c.IY2) = c.V2;
        std::int32_t IA = 777, IR = 888, KDIR = c.KDIR;
        SP1(MAPV, c.IX1, c.IY1, c.IX2, c.IY2, IA, IR, KDIR, c.CL);
        EXPECT_EQ(KDIR, c.KDIR_out) << c.name;
        EXPECT_EQ(IA, c.IA) << c.name;
        EXPECT_EQ(IR, c.IR) << c.name;
    }
}

// T is evaluated in double and rounded to float before its whole part is
// taken: just below the level -30, from -100 to 0, the double quotient is
// 69.999998 but its float is 70, so the point is 70 units from the node.
TEST(INTPL, TIsRoundedToFloatBeforeTruncation) {
    fill_map(0);
    MAPV(2, 3) = -100;
    MAPV(3, 3) = 0;
    MAPV(2, 4) = 0;
    const float CL = std::nextafter(-30.0f, -130.0f);
    ASSERT_LT((-100.0 - double(CL)) * 100.0 / -100.0, 70.0);
    std::int32_t IA = 0, IR = 0;
    INTPL(MAPV, 2, 3, 3, 3, IA, IR, ALONG_ANGLE, CL);
    EXPECT_EQ(IA, 170);
    EXPECT_EQ(IR, 200);
    INTPL(MAPV, 2, 3, 2, 4, IA, IR, ALONG_RING, CL);
    EXPECT_EQ(IA, 100);
    EXPECT_EQ(IR, 270);
}

// ---------------------------------------------------------------- SMAP

struct SmapCase {
    std::int16_t P1, P2, P3, P4;
    float CL;
    std::vector<Seg> segs;
};

TEST(SMAP, EveryConfigurationDrawsItsSegmentsInOrder) {
    const SmapCase cases[] = {
        {5, 15, 15, 5, 10, {{50, 0, 50, 100}}},
        {5, 15, 5, 5, 10, {{50, 0, 100, 50}}},
        {15, 5, 15, 5, 10, {{50, 0, 100, 50}, {100, 50, 50, 100}, {50, 100, 0, 50}}},
        {17, 4, 4, 17, 10, {{53, 0, 53, 100}}},
        {10, 15, 15, 15, 10, {{0, 0, 0, 0}}},
        {5, 10, 5, 5, 10, {{100, 0, 100, 0}}},
        {5, 5, 10, 5, 10, {{100, 100, 100, 100}}},
        {5, 5, 5, 10, 10, {{0, 100, 0, 100}}},
        {10, 10, 15, 15, 10, {{100, 0, 0, 0}}},
        {10, 15, 15, 10, 10, {{0, 0, 0, 100}}},
        {15, 15, 10, 10, 10, {{100, 100, 0, 100}}},
        {15, 10, 10, 15, 10, {{100, 0, 100, 100}}},
        {10, 15, 5, 15, 10, {{0, 0, 100, 50}, {100, 50, 50, 100}}},
        {10, 15, 15, 5, 10, {{0, 0, 50, 100}}},
        {10, 5, 5, 15, 10, {{0, 0, 50, 100}}},
        {10, 15, 10, 15, 10, {{0, 0, 100, 100}, {100, 100, 100, 100}}},
        {15, 10, 15, 10, 10, {{100, 0, 100, 0}, {100, 0, 0, 100}, {0, 100, 0, 100}}},
        {10, 10, 10, 15, 10, {}},
        {10, 10, 10, 10, 10, {}},
        {10, 10, 15, 5, 10, {{100, 0, 50, 100}}},
        // The same ties below the level, and a negative level.
        {10, 5, 5, 5, 10, {{0, 0, 0, 0}}},
        {-20, -20, -25, -25, -20, {{100, 0, 0, 0}}},
        {-5, 5, 5, -5, 0, {{50, 0, 50, 100}}},
    };
    // Cells in the outer rings and at the seam, so that the points spread
    // over many pixels and position 11 takes part.
    const std::pair<std::int32_t, std::int32_t> cells[] = {{3, 4}, {10, 5}};
    for (const auto& [IX, IY] : cells) {
        for (const SmapCase& c : cases) {
            fill_map(0);
            MAPV(IX, IY) = c.P1;
            MAPV(IX + 1, IY) = c.P2;
            MAPV(IX + 1, IY + 1) = c.P3;
            MAPV(IX, IY + 1) = c.P4;
            dztest::ScopedRecorder r;
            SMAP(r.rec, MAPV, c.CL, IX, IY);
            const auto got = segments(r.rec.ops);
            const std::int32_t A0 = 100 * (IX - 1), R0 = 100 * (IY - 1);
            std::ostringstream label;
            label << "cell (" << IX << ", " << IY << ") corners " << c.P1 << ", " << c.P2 << ", "
                  << c.P3 << ", " << c.P4 << " level " << c.CL;
            ASSERT_EQ(got.size(), c.segs.size()) << label.str();
            for (std::size_t k = 0; k < got.size(); ++k) {
                const Seg& s = c.segs[k];
                EXPECT_EQ(got[k].first, at(Kind::move, A0 + s.a1, R0 + s.r1)) << label.str() << " segment " << k;
                EXPECT_EQ(got[k].second, at(Kind::line, A0 + s.a2, R0 + s.r2)) << label.str() << " segment " << k;
            }
        }
    }
}

// The seam of the annulus: the cell at angular position 10 computes its E2
// points at angle coordinate 1000, the cell at position 1 its E4 points at
// angle 0; with position 11 repeating position 1 they meet at the same pixel.
TEST(SMAP, CellsMeetAcrossTheSeam) {
    fill_map(0);
    for (int IY = 1; IY <= 6; ++IY) {
        MAPV(1, IY) = std::int16_t(IY % 2 ? 4 : 17);
        MAPV(2, IY) = std::int16_t(IY % 2 ? 6 : 25);
        MAPV(10, IY) = std::int16_t(IY % 2 ? 2 : 30);
        MAPV(11, IY) = MAPV(1, IY);
    }
    for (std::int32_t IY = 1; IY <= 5; ++IY) {
        dztest::ScopedRecorder last;
        SMAP(last.rec, MAPV, 10.0f, 10, IY);
        const auto seg_last = segments(last.rec.ops);
        dztest::ScopedRecorder first;
        SMAP(first.rec, MAPV, 10.0f, 1, IY);
        const auto seg_first = segments(first.rec.ops);
        ASSERT_EQ(seg_last.size(), 1u);
        ASSERT_EQ(seg_first.size(), 1u);
        // Cell 10 runs from its E2 (the seam) to E4; cell 1 from E2 to E4 (the seam).
        const Op seam_from_last = seg_last[0].first;
        const Op seam_from_first = seg_first[0].second;
        EXPECT_EQ(seam_from_last.x, seam_from_first.x) << "ring cell " << IY;
        EXPECT_EQ(seam_from_last.y, seam_from_first.y) << "ring cell " << IY;
        // And it is the point at T = 53 (4 and 17, level 10) on the radius.
        const std::int32_t R = 100 * (IY - 1) + (IY % 2 ? 46 : 53);
        EXPECT_EQ(seam_from_first, at(Kind::line, 0, R));
    }
}

// ---------------------------------------------------------------- MAP1

namespace {

constexpr std::size_t HEAD = 1 + 1 + 2 + 20 + 1 + 51 + 1 + 101;  // origin .. outer circle
constexpr std::size_t TAIL = 2 + 120;                             // font, colour, 60 values

std::vector<Op> expected_head(std::int16_t IXC, std::int16_t IYC) {
    std::vector<Op> ops = {{Kind::origin, IXC, IYC, {}},
                           {Kind::move, 0, 0, {}},
                           {Kind::font, 0, 0, "t'Times New Roman'h16w6"},
                           {Kind::color, 0x000000, 0, {}}};
    for (int k = 1; k <= 10; ++k) {
        ops.push_back(at(Kind::move, 100 * (k - 1), 550));
        ops.push_back({Kind::text, 0, 0, std::string(1, char('a' + k - 1))});
    }
    ops.push_back(at(Kind::move, 0, 0));
    for (int A = 0; A <= 1000; A += 20) ops.push_back(at(Kind::line, A, 0));
    ops.push_back(at(Kind::move, 0, 500));
    for (int A = 0; A <= 1000; A += 10) ops.push_back(at(Kind::line, A, 500));
    return ops;
}

std::vector<Op> expected_tail() {
    std::vector<Op> ops = {{Kind::font, 0, 0, "t'Times New Roman'h10w4"}, {Kind::color, 0xFF0000, 0, {}}};
    for (int IX = 1; IX <= 10; ++IX) {
        for (int IY = 1; IY <= 6; ++IY) {
            ops.push_back(at(Kind::move, 100 * IX - 100, 100 * IY - 100));
            char buf[8];
            std::snprintf(buf, sizeof buf, "%3d", int(MAPV(IX, IY)));
            ops.push_back({Kind::text, 0, 0, buf});
        }
    }
    return ops;
}

struct MapRun {
    std::vector<Op> ops;
    std::vector<std::string> lines;
};

MapRun run_map1(float CINT, std::int16_t IXC, std::int16_t IYC) {
    dztest::ScopedRecorder r;
    console::LineCollector out;
    MAP1(r.rec, out, MAPV, CINT, IXC, IYC);
    return {r.rec.ops, lines_of(out.text)};
}

std::vector<Op> contour_ops(const std::vector<Op>& ops) {
    if (ops.size() < HEAD + TAIL) return {};
    return {ops.begin() + std::ptrdiff_t(HEAD), ops.end() - std::ptrdiff_t(TAIL)};
}

// What SMAP draws for the given levels in every cell, in MAP1's order.
std::vector<Op> smap_levels(const std::vector<float>& levels) {
    dztest::ScopedRecorder r;
    for (std::int32_t IX = 1; IX <= 10; ++IX)
        for (std::int32_t IY = 1; IY <= 5; ++IY)
            for (float CL : levels) SMAP(r.rec, MAPV, CL, IX, IY);
    return r.rec.ops;
}

}  // namespace

TEST(MAP1, AllZeroDrawsFrameAndValuesOnly) {
    fill_map(0);
    MAPV(11, 3) = 42;  // position 11 is MAP1's to set
    const MapRun run = run_map1(10.0f, 200, 250);

    ASSERT_EQ(run.ops.size(), HEAD + TAIL) << "no contour line may be drawn";
    EXPECT_EQ(std::vector<Op>(run.ops.begin(), run.ops.begin() + HEAD), expected_head(200, 250));
    EXPECT_EQ(std::vector<Op>(run.ops.end() - TAIL, run.ops.end()), expected_tail());
    EXPECT_EQ(run.ops[HEAD + 3].text, "  0");
    EXPECT_EQ(MAPV(11, 3), 0);

    const std::string zeros = std::string(1, ' ') + [] {
        std::string s;
        for (int i = 0; i < 6; ++i) s += "         0";
        return s;
    }();
    const std::string stars = " " + std::string(42, '*');
    std::vector<std::string> want(11, zeros);
    want.push_back(stars);
    want.push_back(" int.:  10.      max:   0.      min:   0.");
    want.push_back(stars);
    EXPECT_EQ(run.lines, want);
}

TEST(MAP1, ValueTableClosesTheGridAndSummaryShowsTheRange) {
    fill_map(0);
    const std::int16_t first[6] = {-100, 0, 7, 100, -5, 55};
    for (int IY = 1; IY <= 6; ++IY) MAPV(1, IY) = first[IY - 1];
    MAPV(7, 2) = -37;
    MAPV(11, 1) = 99;  // not part of the range: MAP1 overwrites it first
    const MapRun run = run_map1(10.0f, 800, 250);
    ASSERT_EQ(run.lines.size(), 14u);
    EXPECT_EQ(run.lines[0], "       -100         0         7       100        -5        55");
    EXPECT_EQ(run.lines[10], run.lines[0]);
    EXPECT_EQ(run.lines[6], "          0       -37         0         0         0         0");
    EXPECT_EQ(run.lines[12], " int.:  10.      max: 100.      min:-100.");
    for (int IY = 1; IY <= 6; ++IY) EXPECT_EQ(MAPV(11, IY), MAPV(1, IY));
    // -100 lies outside what three characters hold.
    EXPECT_EQ(run.ops[run.ops.size() - TAIL + 3].text, "***");
}

// The levels: 0 always, the multiples of the step up to and including VMAX,
// down to and including VMIN.
TEST(MAP1, TracesZeroAndEveryMultipleWithinTheRange) {
    struct Case {
        const char* name;
        std::int16_t (*value)(int IX, int IY);
        std::vector<float> levels;
    };
    const Case cases[] = {
        {"all positive, VMAX = 60 on the step",
         [](int IX, int IY) { return std::int16_t(6 * (IX - 1) + IY); },
         {0, 10, 20, 30, 40, 50, 60}},
        {"VMAX = 9: no positive level", [](int IX, int IY) { return std::int16_t(1 + (IX + IY) % 9); },
         {0}},
        {"both signs, VMIN = -50 on the step",
         [](int IX, int IY) { return std::int16_t((IX * 37 + IY * 11) % 95 - 50); },
         {0, 10, 20, 30, 40, -10, -20, -30, -40, -50}},
        {"all negative", [](int IX, int IY) { return std::int16_t(-(IX * IY) % 27 - 1); },
         {0, -10, -20}},
    };
    for (const Case& c : cases) {
        for (int IX = 1; IX <= 10; ++IX)
            for (int IY = 1; IY <= 6; ++IY) MAPV(IX, IY) = c.value(IX, IY);
        const MapRun run = run_map1(10.0f, 500, 450);
        const std::vector<Op> got = contour_ops(run.ops);
        EXPECT_EQ(got, smap_levels(c.levels)) << c.name;
        EXPECT_EQ(std::vector<Op>(run.ops.begin(), run.ops.begin() + HEAD), expected_head(500, 450)) << c.name;
    }
}

TEST(MAP1, AllPositiveHasNoZeroOrNegativeLinesAndShowsVmaxAsADot) {
    for (int IX = 1; IX <= 10; ++IX)
        for (int IY = 1; IY <= 6; ++IY) MAPV(IX, IY) = std::int16_t(6 * (IX - 1) + IY);
    const MapRun run = run_map1(10.0f, 200, 250);
    const std::vector<Op> got = contour_ops(run.ops);
    EXPECT_EQ(got, smap_levels({10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(got.empty());
    // 60 sits at node (10, 6), every neighbour lower: at level 60 the cells
    // (9, 5) and (10, 5) each draw a one-pixel segment there.
    const Op m = at(Kind::move, 900, 500), l = at(Kind::line, 900, 500);
    int dots = 0;
    for (std::size_t i = 1; i < got.size(); ++i) dots += got[i - 1] == m && got[i] == l;
    EXPECT_EQ(dots, 2);
    EXPECT_EQ(run.lines[12], " int.:  10.      max:  60.      min:   1.");
}

TEST(MAP1, AnotherCentreShiftsTheSameMap) {
    for (int IX = 1; IX <= 10; ++IX)
        for (int IY = 1; IY <= 6; ++IY) MAPV(IX, IY) = std::int16_t((IX * 29 + IY * 7) % 120 - 60);
    const MapRun a = run_map1(10.0f, 200, 250);
    const MapRun b = run_map1(10.0f, 500, 450);
    ASSERT_EQ(a.ops.size(), b.ops.size());
    EXPECT_EQ(a.ops[0], (Op{Kind::origin, 200, 250, {}}));
    EXPECT_EQ(b.ops[0], (Op{Kind::origin, 500, 450, {}}));
    // Everything after the origin is in logical coordinates: identical.
    EXPECT_TRUE(std::equal(a.ops.begin() + 1, a.ops.end(), b.ops.begin() + 1));
    EXPECT_EQ(a.lines, b.lines);
}

TEST(MAP1, RefusesAStepThatCannotEndBeforeWritingOrDrawing) {
    struct Case {
        float CINT;
        const char* reason;
    };
    const Case cases[] = {
        {0.0f, "must be positive"},
        {-10.0f, "must be positive"},
        {std::numeric_limits<float>::quiet_NaN(), "must be positive"},
        {1.0e-7f, "too small"},  // the float level stops moving near 2
    };
    for (const Case& c : cases) {
        fill_map(0);
        MAPV(3, 3) = 40;
        MAPV(11, 2) = 5;
        dztest::ScopedRecorder r;
        console::LineCollector out;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool aborted = false;
        std::string err;  // the error the run ends with
        try {
            MAP1(r.rec, out, MAPV, c.CINT, 200, 250);
        } catch (const kit::RunAborted& end) {
            aborted = end.status != 0;
            err = end.message;
        }
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.CINT;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the client reports it, not MAP1";
        EXPECT_TRUE(aborted) << c.CINT;
        EXPECT_TRUE(r.rec.ops.empty()) << c.CINT;
        EXPECT_EQ(out.text, "") << c.CINT;
        EXPECT_NE(err.find("contour step"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(MAPV(11, 2), 5) << "the grid must stay as it was";
    }
}

TEST(MAP1, SummaryFieldsAreFixedPointOfFive) {
    const std::pair<float, const char*> cases[] = {
        {10.0f, "  10."},  {0.0f, "   0."},   {-0.0f, "   0."},  {0.4f, "   0."},
        {2.5f, "   3."},   {-60.0f, " -60."},  {-100.0f, "-100."}, {9999.0f, "9999."},
        {9999.5f, "*****"}, {-999.0f, "-999."}, {-1000.0f, "*****"}, {1.0e30f, "*****"},
        {std::numeric_limits<float>::infinity(), "*****"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(detail::fixed5(v), want) << v;
    EXPECT_EQ(detail::summary_line(10.0f, 60.0f, -9.0f), " int.:  10.      max:  60.      min:  -9.");
}
