// fuzz_reader.cpp - the list-directed reader on any bytes.
//
// The input is a small script followed by the source:
//
//   byte 0        low 4 bits: the number of read statements less 1 (1..16);
//                 bits 6 and 7 both set: read the file source from behind
//                 65536 - (byte 0 & 0x30) line ends, so that the source's
//                 bytes straddle the end of the reader's 64 KiB buffer (a
//                 quarter of the inputs: the padding costs time)
//   next bytes    one per statement: bits 0-2 the items less 1 (1..8), bits
//                 3-7 which items are texts (item i: bit 3 + i % 5) and, with
//                 the item's index, the text's length (0..16)
//   the rest      the source
//
// The statements run in order until one fails. Properties: no sanitizer
// report, no hang; a memory source and the same bytes read through a file
// descriptor give the same status for every item, the same integers and the
// same texts (leading line ends are passed over by the first value, so the
// padding changes nothing). A memory source is read by the general rules
// alone, a file's integers after its first by the fast path where it
// applies, so this also holds the one to the other. Text items are heap buffers of exactly the
// item's length, so a byte written past it is an AddressSanitizer report.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz.h"
#include "reader.h"

namespace {

using console::ReadStatus;

struct Item {
    bool text = false;
    std::size_t length = 0;
};

// What one pass over the statements saw, item by item.
struct Log {
    std::vector<int> status;
    std::vector<std::int32_t> values;
    std::string texts;
    bool operator==(const Log&) const = default;
};

Log run(console::Reader& reader, const std::vector<std::vector<Item>>& statements) {
    Log log;
    for (const auto& items : statements) {
        reader.begin();
        for (const Item& it : items) {
            ReadStatus s;
            if (it.text) {
                // Exactly the item's length: a write past it is a heap overflow.
                std::unique_ptr<char[]> buf(new char[it.length == 0 ? 1 : it.length]);
                std::memset(buf.get(), '#', it.length == 0 ? 1 : it.length);
                s = reader.item(buf.get(), it.length);
                log.texts.append(buf.get(), it.length);
            } else {
                std::int32_t v = 0x5a5a5a5a;  // kept when the item stays unchanged
                s = reader.item(v);
                log.values.push_back(v);
            }
            const int code = static_cast<int>(s);
            fuzz::check(code >= 0 && code <= static_cast<int>(ReadStatus::IO_ERROR), "a known status");
            log.status.push_back(code);
            if (s != ReadStatus::OK) return log;  // the reader is not used after an error
        }
    }
    return log;
}

int scratch_fd() {
    static const int fd = ::memfd_create("fuzz_reader", MFD_CLOEXEC);
    fuzz::check(fd >= 0, "memfd_create");
    return fd;
}

void put_file(int fd, const std::string& bytes) {
    fuzz::check(::ftruncate(fd, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        fuzz::check(n > 0, "pwrite");
        done += static_cast<std::size_t>(n);
    }
    fuzz::check(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
}

console::Reader g_memory, g_file;  // 64 KiB each: static, not on the stack

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned head = data[0];
    std::size_t at = 1;
    std::vector<std::vector<Item>> statements;
    for (unsigned s = 0; s <= (head & 15u) && at < size; ++s, ++at) {
        const unsigned d = data[at];
        std::vector<Item> items((d & 7u) + 1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].text = ((d >> (3 + i % 5)) & 1u) != 0;
            items[i].length = ((d >> 3) + i * 5) % 17;
        }
        statements.push_back(std::move(items));
    }
    const char* source = reinterpret_cast<const char*>(data) + at;
    const std::size_t source_size = size - at;

    g_memory.open_memory(source, source_size);
    const Log from_memory = run(g_memory, statements);

    std::string file;
    if ((head & 0xc0u) == 0xc0u) file.assign(65536 - (head & 0x30u), '\n');
    file.append(source, source_size);
    const int fd = scratch_fd();
    put_file(fd, file);
    g_file.open_fd(fd);
    const Log from_file = run(g_file, statements);
    fuzz::check(from_memory == from_file, "a file reads as the same bytes in memory");
    return 0;
}
