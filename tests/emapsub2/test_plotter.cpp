// The plotter routines: the polar projection, the number and text routines,
// and what they hand to the chart window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_window.h"
#include "platform.h"
#include "plotter.h"
#include "window_registry.h"

namespace {

// Records the calls the plotter routines make on the chart window.
struct Call {
    char kind;  // 'm' move, 'l' line, 't' text, 'o' origin
    int x = 0;
    int y = 0;
    std::string text;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.kind << "(" << c.x << "," << c.y << ",\"" << c.text << "\")";
}

class Recorder final : public kit::ChartOps {
public:
    std::vector<Call> calls;
    std::int32_t set_background(std::int32_t) override { return 0; }
    void clear() override {}
    std::int32_t set_color(std::int32_t) override { return 0; }
    std::int16_t init_fonts() override { return 1; }
    std::int16_t select_font(std::string_view) override { return 0; }
    kit::Point16 move_to(std::int16_t x, std::int16_t y) override {
        calls.push_back({'m', x, y, {}});
        return {};
    }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override {
        calls.push_back({'l', x, y, {}});
        return 1;
    }
    void draw_text(std::string_view t) override { calls.push_back({'t', 0, 0, std::string(t)}); }
    void draw_characters(std::u32string_view) override { calls.push_back({'c', 0, 0, {}}); }
    kit::Point16 set_origin(std::int16_t x, std::int16_t y) override {
        calls.push_back({'o', x, y, {}});
        return {};
    }
    std::int16_t save_image(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return 0;
    }
};

class Plotter : public testing::Test {
protected:
    Recorder rec;
};

}  // namespace

TEST(Projection, WorkedTable) {
    struct Case {
        int A, R, x, y;
    };
    const std::vector<Case> table = {
        {0, 0, -25, 0},      {0, 550, -162, 0},  {100, 550, -131, -95}, {250, 500, 0, -150},
        {500, 500, 150, 0},  {750, 500, 0, 150}, {1000, 500, -150, 0},  {20, 0, -24, -3},
        {500, -100, 0, 0},
    };
    for (const Case& c : table) {
        const kit::Point16 p = detail::project(c.A, c.R);
        EXPECT_EQ(p.x, c.x) << "A=" << c.A << " R=" << c.R;
        EXPECT_EQ(p.y, c.y) << "A=" << c.A << " R=" << c.R;
    }
}

TEST(Projection, CircleClosesAndTheCentreIsRMinus100) {
    for (int R = -100; R <= 2000; R += 7) {
        const kit::Point16 a = detail::project(0, R);
        const kit::Point16 b = detail::project(1000, R);
        EXPECT_EQ(a.x, b.x) << R;
        EXPECT_EQ(a.y, b.y) << R;
    }
    for (int A = -1000; A <= 2000; ++A) {
        const kit::Point16 p = detail::project(A, -100);
        ASSERT_EQ(p.x, 0) << A;
        ASSERT_EQ(p.y, 0) << A;
    }
    // Truncation toward zero, not rounding: r = 162.5 straight left gives -162,
    // and straight up (A = 250) the x offset is 0, not -0.something rounded away.
    EXPECT_EQ(detail::project(0, 550).x, -162);
    EXPECT_EQ(detail::project(250, 550).x, 0);
    EXPECT_EQ(detail::project(250, 550).y, -162);
    // Far outside: the low 16 bits of the 32-bit truncation (r = 32768 and 65536 pixels).
    EXPECT_EQ(detail::project(500, 130972).x, -32768);
    EXPECT_EQ(detail::project(500, 262044).x, 0);
    EXPECT_EQ(detail::project(500, 262048).x, 1);
}

TEST_F(Plotter, MovesDrawsAndGridNodes) {
    PLTXY(rec, 1, 1);
    PLTXY(rec, 11, 6);
    PKABS(rec, 250, 500);
    PUP();
    PKABSD(rec, 500, 500);
    PDOWN();
    PABS(rec, -3, 4);
    LINE(rec, 1, 2, 3, 4);
    ORIGIN(rec, 100, 200);
    const std::vector<Call> want = {{'m', -25, 0, {}},  {'m', -150, 0, {}}, {'m', 0, -150, {}},
                                    {'l', 150, 0, {}},  {'m', -3, 4, {}},   {'m', 1, 2, {}},
                                    {'l', 3, 4, {}},    {'o', 100, 200, {}}};
    EXPECT_EQ(rec.calls, want);
}

TEST_F(Plotter, IntegerNumberIsAFieldOfThree) {
    struct Case {
        std::int16_t n;
        const char* text;
    };
    const std::vector<Case> cases = {{7, "  7"},     {-5, " -5"},   {0, "  0"},     {-100, "***"},
                                     {1000, "***"},  {999, "999"},  {-99, "-99"},   {100, "100"},
                                     {-10, "-10"},   {32767, "***"}, {-32768, "***"}, {42, " 42"}};
    for (const Case& c : cases) {
        rec.calls.clear();
        INTEGER_NUMBER(rec, c.n);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].text, c.text) << c.n;
    }
}

TEST_F(Plotter, ChaCountsAndStopsAtNul) {
    struct Case {
        std::string str;
        std::int16_t n;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a", 1, "a"},
        {"abc", 0, ""},
        {"abc", -4, ""},
        {"1st eigen", 10, "1st eigen"},  // fewer characters than N: all of them
        {"abcdef", 3, "abc"},
        {std::string("ab\0cd", 5), 5, "ab"},
        {std::string("\0ab", 3), 3, ""},
        {"abcdefghijklmnopqrstuvwxyz", 26, "abcdefghijklmnopqrstuv"},  // the declared length is 22
    };
    for (const Case& c : cases) {
        rec.calls.clear();
        CHA(rec, c.str, c.n);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].text, c.text) << c.str << " " << c.n;
    }
}

TEST(PlotterOnTheChartWindow, PointsLandAtTheOriginPlusTheProjection) {
    kit::ChartOps& chart12 = CHART_FEED(12);
    const auto w = kit::detail::chart_windows().back();
    EXPECT_EQ(static_cast<kit::ChartOps*>(w.get()), &chart12);
    EXPECT_EQ(w->title(), "Unit 12");
    ORIGIN(chart12, 300, 400);
    PKABS(chart12, 250, 500);
    PKABSD(chart12, 250, 500);  // a point to itself: one pixel at (300, 250)
    EXPECT_EQ(w->canvas().at(300, 250), 0xFFFFFFu);
    std::size_t lit = 0;
    for (std::uint32_t p : w->canvas().px) lit += p != 0;
    EXPECT_EQ(lit, 1u);
    EXPECT_EQ(w->position(), (kit::detail::Point32{300, 250}));

    // PUP and PDOWN between a move and a draw change nothing in the picture.
    kit::ChartOps& chart13 = CHART_FEED(13);
    const auto a = kit::detail::chart_windows().back();
    ORIGIN(chart13, 500, 500);
    PKABS(chart13, 0, 500);
    for (int A = 0; A <= 1000; A += 20) PKABSD(chart13, A, 500);
    kit::ChartOps& chart14 = CHART_FEED(14);
    const auto b = kit::detail::chart_windows().back();
    ORIGIN(chart14, 500, 500);
    PKABS(chart14, 0, 500);
    PUP();
    for (int A = 0; A <= 1000; A += 20) {
        PDOWN();
        PKABSD(chart14, A, 500);
        PUP();
    }
    EXPECT_EQ(a->canvas().px, b->canvas().px);
    EXPECT_EQ(b->position(), (kit::detail::Point32{350, 500}));  // the circle closed where it began
    for (kit::ChartOps* c : {&chart12, &chart13, &chart14}) kit::close_chart_window(*c);
}

// A picture of everything the plotter layer draws, saved for a person to look
// at (Testing/plotter_picture.bmp in the build folder): circles and spokes
// through PKABSD, a grid of node values, letters, a title and labels in the
// chart's four fonts.
TEST(PlotterOnTheChartWindow, PictureToLookAt) {
    const std::string dir = std::string(DZ_BINARY_DIR) + "/Testing";
    kit::platform::set_environment("DEZADARI_DRIVE_D", dir.c_str());
    kit::ChartOps& c = CHART_FEED(12);
    c.set_background(0xFFFFFF);
    c.clear();
    c.init_fonts();
    c.set_color(0x000000);
    c.select_font("t'Times New Roman'h36w12");
    PABS(c, 40, 20);
    CHA(c, "Picture", 7);
    c.set_color(0x0000FF);
    c.select_font("t'Times New Roman'h24w10");
    PABS(c, 60, 80);
    CHA(c, "1st eigen", 10);
    for (int map = 0; map < 3; ++map) {
        ORIGIN(c, std::int16_t(200 + 300 * map), std::int16_t(map == 1 ? 430 : 300));
        c.set_color(map == 2 ? 0xFF0000 : 0x000000);
        for (int R : {0, 500}) {
            PKABS(c, 0, R);
            for (int A = 10; A <= 1000; A += 10) PKABSD(c, A, R);
        }
        for (int IX = 1; IX <= 10; ++IX) {
            PLTXY(c, IX, 1);
            PKABSD(c, 100 * IX - 100, 500);
        }
        c.select_font("t'Times New Roman'h16w6");
        for (int IX = 1; IX <= 10; ++IX) {
            PLTXY(c, IX, 7);
            const char letter[1] = {char('a' + IX - 1)};
            CHA(c, std::string_view(letter, 1), 1);
        }
        c.select_font("t'Times New Roman'h10w4");
        for (int IX = 1; IX <= 10; ++IX)
            for (int IY = 2; IY <= 6; IY += 2) {
                PLTXY(c, IX, IY);
                INTEGER_NUMBER(c, std::int16_t((IX * 37 + IY * 11) % 200 - 100));
            }
    }
    ORIGIN(c, 0, 0);
    // On a system whose drive d: is its own (Windows), the folder is named as it is.
    const std::string name =
        kit::platform::drive_d_folder().empty() ? dir + "/plotter_picture.bmp" : "d:\\plotter_picture.bmp";
    EXPECT_EQ(c.save_image(name, 10, 10, 1000, 630), 0);
    kit::close_chart_window(c);
}
