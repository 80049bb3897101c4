// read_back.h - reading back what a batch wrote, for the tests: a file's
// bytes, a URL's percent-encoding undone, a CSV table's cells. Header only.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files_read.h"

using dztest::slurp;

// s with each %XX replaced by its byte.
inline std::string percent_decoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The rows of a CSV text and their cells, read as RFC 4180 says (a quoted
// cell may hold commas, quotes doubled and line ends); each row ends in LF.
inline std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') row.back() += '"', ++i;
            else if (ch == '"') quoted = false;
            else row.back() += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row.emplace_back();
        } else if (ch == '\n') {
            rows.push_back(row);
            row.assign(1, "");
        } else {
            row.back() += ch;
        }
    }
    return rows;
}
