// The platform interface (platform.h), held to the same behaviour on every
// system: this test runs in the Linux build and, under Wine, in the Windows one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "files_read.h"
#include "platform.h"

namespace {

using kit::platform::InputFile;

std::string scratch(const std::string& name) { return std::string(DZ_BINARY_DIR) + "/Testing/platform_" + name; }

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(PlatformFiles, OpenReadAtSeekAndReadKeepEveryByte) {
    const std::string path = scratch("data.txt");
    put(path, std::string("\xEF\xBB\xBF" "1\r\n2\x1A\n", 9));  // CR LF and Ctrl-Z are data
    InputFile f;
    ASSERT_EQ(f.open(path), InputFile::Opened::OK);
    InputFile::Kind kind{};
    ASSERT_TRUE(f.kind(kind));
    EXPECT_EQ(kind, InputFile::Kind::REGULAR);
    unsigned char head[3] = {};
    ASSERT_EQ(f.read_at(0, head, sizeof head), 3);
    EXPECT_EQ(head[0], 0xEF);
    ASSERT_TRUE(f.seek(3));
    char rest[16] = {};
    int err = 0;
    ASSERT_EQ(kit::platform::read(f.handle(), rest, sizeof rest, err), 6);
    EXPECT_EQ(std::string(rest, 6), std::string("1\r\n2\x1A\n"));
    EXPECT_EQ(kit::platform::read(f.handle(), rest, sizeof rest, err), 0);  // the end
    std::remove(path.c_str());
}

TEST(PlatformFiles, ScratchFilesAreEachTheirOwnAlsoFromManyThreads) {
    // Each thread keeps three scratch files open at once, writes each its
    // own bytes, reads them back; tmpfile() of Windows' C library fails here
    // (it wants the drive's root folder) and under Wine may fail when
    // threads or processes make them at once.
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &good] {
            for (int round = 0; round < 10; ++round) {
                std::FILE* f[3] = {};
                bool ok = true;
                for (int k = 0; k < 3; ++k) {
                    f[k] = kit::platform::scratch_file();
                    const std::string bytes = std::to_string(t) + "/" + std::to_string(k) + std::string(5000, 'x');
                    ok = ok && f[k] != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f[k]) == bytes.size();
                }
                for (int k = 0; k < 3 && ok; ++k) {
                    const std::string bytes = std::to_string(t) + "/" + std::to_string(k) + std::string(5000, 'x');
                    std::string back(bytes.size() + 1, '\0');
                    ok = std::fflush(f[k]) == 0 && std::fseek(f[k], 0, SEEK_SET) == 0 &&
                         std::fread(back.data(), 1, back.size(), f[k]) == bytes.size() &&
                         back.substr(0, bytes.size()) == bytes;
                }
                for (std::FILE* g : f)
                    if (g != nullptr) std::fclose(g);
                good[std::size_t(t)] += ok ? 1 : 0;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(good[std::size_t(t)], 10) << "thread " << t;
}

TEST(PlatformFiles, MissingFilesAndFoldersAreToldApart) {
    InputFile missing;
    EXPECT_EQ(missing.open(scratch("no such file")), InputFile::Opened::NOT_FOUND);
    InputFile in_missing_folder;
    EXPECT_EQ(in_missing_folder.open(scratch("no such folder/x.txt")), InputFile::Opened::NOT_FOUND);
    int err = 0;
    EXPECT_EQ(kit::platform::path_kind(scratch("no such file"), err), kit::platform::PathKind::NONE);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(kit::platform::path_kind(std::string(DZ_BINARY_DIR), err), kit::platform::PathKind::FOLDER);
    // A folder is never read as data: either the open refuses it, or it is
    // opened and known as a folder (the reader's read then fails).
    InputFile folder;
    if (folder.open(std::string(DZ_BINARY_DIR)) == InputFile::Opened::OK) {
        InputFile::Kind kind{};
        ASSERT_TRUE(folder.kind(kind));
        EXPECT_EQ(kind, InputFile::Kind::FOLDER);
    } else {
        EXPECT_NE(folder.error(), 0);
    }
}

TEST(PlatformFiles, AtomicWriteReplacesWholeOrLeavesTheOldFileAndNoTemporary) {
    const std::string path = scratch("atomic.bin");
    put(path, "old");
    std::string reason;
    const auto write = [](const std::string& bytes, bool succeed) {
        return [bytes, succeed](kit::detail::ByteSink& sink) { return sink.write(bytes.data(), bytes.size()) && succeed; };
    };
    ASSERT_TRUE(kit::detail::write_file_atomically(path, write("new\r\n", true), reason)) << reason;
    EXPECT_EQ(dztest::slurp(path), "new\r\n");  // binary: the line end as written
    EXPECT_FALSE(kit::detail::write_file_atomically(path, write("half", false), reason));
    EXPECT_EQ(dztest::slurp(path), "new\r\n");
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(kit::detail::write_file_atomically(scratch("no such folder/x.bin"), write("x", true), reason));
    EXPECT_FALSE(reason.empty());
    std::remove(path.c_str());
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind(".platform_atomic.bin.", 0), std::string::npos) << e.path();
}

TEST(PlatformCharacters, Cp932BecomesUtf8OrIsRefused) {
    const struct {
        std::string cp932;
        bool converts;
        std::string utf8;
    } cases[] = {
        {"map\x95\x5c\x8e\xa6", true, "map\xe8\xa1\xa8\xe7\xa4\xba"},  // 表示: a second byte 0x5C
        {"\xb1", true, "\xef\xbd\xb1"},                                   // a half-width katakana
        {"plain", true, "plain"},
        {"", true, ""},
        {"ab\x85", false, ""},  // a lead byte cut short
    };
    for (const auto& c : cases) {
        std::string out = "<";
        EXPECT_EQ(kit::platform::cp932_to_utf8(c.cp932, out), c.converts) << c.cp932;
        EXPECT_EQ(out, c.converts ? "<" + c.utf8 : "<") << c.cp932;
    }
    std::string out;
    EXPECT_FALSE(kit::platform::cp932_to_utf8(std::string(400, 'a'), out));  // longer than the program's texts
    EXPECT_TRUE(out.empty());
}

TEST(PlatformSystem, PagesZeroedProcessorsCountedLibrariesLooked) {
    const std::size_t bytes = (std::size_t(1) << 20) + 5;
    auto* p = static_cast<unsigned char*>(kit::platform::allocate_pages(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    p[bytes - 1] = 1;  // the whole block is writable
    kit::platform::free_pages(p, bytes);
    EXPECT_GE(kit::platform::usable_processors(), 1u);
    EXPECT_EQ(kit::platform::open_library("dezadari-no-such-library"), nullptr);
}

}  // namespace
