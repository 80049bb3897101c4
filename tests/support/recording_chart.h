// recording_chart.h - a ChartOps that records what the drawing routines ask
// for, in logical coordinates, so tests compare calls instead of pixels.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chart.h"

namespace dztest {

// Each drawing call appends one or more Op entries to a single list, in call order, and paints
// nothing. An Op pairs a Kind with whichever operands that call had, and its equality and stream
// output let a test compare lists and read a mismatch. The list is never cleared here, so a second
// drawing through the same recorder adds to the first.
enum class Kind { background, clear, color, init_fonts, font, move, line, text, origin, save, characters };

struct Op {
    Kind kind;
    std::int32_t x = 0;  // point, colour (x) or rectangle corner
    std::int32_t y = 0;
    std::string text;    // text drawn, font options or file name
    std::u32string characters = {};  // characters drawn (draw_characters)
    // Compares every field, so operands a call does not use must keep their defaults for an
    // expected Op to match.
    bool operator==(const Op&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Op& op) {
    // Indexed by the value of Kind, so the names must stay in the enumerators' order and number.
    static const char* names[] = {"background", "clear", "color", "init_fonts", "font",
                                  "move",       "line",  "text",  "origin",     "save", "characters"};
    os << names[int(op.kind)] << "(" << op.x << ", " << op.y << ", \"" << op.text << "\"";
    // Goes back to decimal after each code point, or later numbers on the stream would print in
    // hex; 'A' shows as U+41.
    for (const char32_t c : op.characters) os << " U+" << std::hex << std::uint32_t(c) << std::dec;
    return os << ")";
}

class RecordingChart : public kit::ChartOps {
public:
    std::vector<Op> ops;
    // What save_image() returns; a test sets it beforehand to choose the outcome the drawing code
    // sees.
    std::int16_t save_result = 0;

    std::int32_t set_background(std::int32_t rgb) override {
        ops.push_back({Kind::background, rgb, 0, {}});
        return 0;
    }
    void clear() override { ops.push_back({Kind::clear, 0, 0, {}}); }
    std::int32_t set_color(std::int32_t rgb) override {
        ops.push_back({Kind::color, rgb, 0, {}});
        return 0;
    }
    std::int16_t init_fonts() override {
        ops.push_back({Kind::init_fonts, 0, 0, {}});
        return 1;
    }
    std::int16_t select_font(std::string_view options) override {
        ops.push_back({Kind::font, 0, 0, std::string(options)});
        return 0;
    }
    kit::Point16 move_to(std::int16_t x, std::int16_t y) override {
        ops.push_back({Kind::move, x, y, {}});
        return {};
    }
    std::int16_t line_to(std::int16_t x, std::int16_t y) override {
        ops.push_back({Kind::line, x, y, {}});
        return 1;
    }
    void draw_text(std::string_view text) override { ops.push_back({Kind::text, 0, 0, std::string(text)}); }
    void draw_characters(std::u32string_view text) override {
        ops.push_back({Kind::characters, 0, 0, {}, std::u32string(text)});
    }
    kit::Point16 set_origin(std::int16_t x, std::int16_t y) override {
        // Only recorded: later points are stored as passed, not shifted by this origin.
        ops.push_back({Kind::origin, x, y, {}});
        return {};
    }
    std::int16_t save_image(std::string_view name, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) override {
        // Two entries, since an Op holds one point: corners (0, 0) and (639, 479) give a save with
        // the name, then one with empty text.
        ops.push_back({Kind::save, x1, y1, std::string(name)});
        ops.push_back({Kind::save, x2, y2, {}});
        return save_result;
    }
};

// A recorder for one drawing; the routines under test are handed rec.
struct ScopedRecorder {
    RecordingChart rec;
    ScopedRecorder() = default;
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
};

}  // namespace dztest
