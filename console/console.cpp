#include "console.h"

#include <cstdio>
#include <string>

namespace console {

// Placeholder output until the console layer lands.
void write(std::initializer_list<Item> items) {
    std::string line = " ";
    for (const Item& it : items) {
        if (it.is_int()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%12d", it.value());
            line += buf;
        } else {
            line += it.text();
        }
    }
    write_record(line);
}

void write_record(std::string_view record) {
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace console
