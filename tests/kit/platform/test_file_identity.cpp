// Which file a path leads to (platform.h: file_identity, name_key), held to
// the same behaviour on every system: this test runs in the Linux build and,
// under Wine, in the Windows one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;
using kit::platform::file_identity;
using kit::platform::FileIdentity;
using kit::platform::name_key;

// A folder of this test's own under the build folder, emptied first (ctest
// runs the tests side by side).
std::string scratch() {
    const std::string dir = std::string(DZ_BINARY_DIR) + "/Testing/identity_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "/sub");
    return dir;
}

// A file at path (UTF-8, as the functions here take it) holding its name.
void put(const std::string& path) { std::ofstream(kit::platform::filesystem_path(path), std::ios::binary) << path; }

TEST(FileIdentity, OneFileByEveryNameAndTwoFilesApart) {
    const std::string d = scratch();
    put(d + "/x.txt");
    put(d + "/y.txt");
    FileIdentity x, again, y, folder, folder_again;
    ASSERT_TRUE(file_identity(d + "/x.txt", x));
    ASSERT_TRUE(file_identity(d + "/sub/.././x.txt", again));
    EXPECT_EQ(x, again);
    ASSERT_TRUE(file_identity(d + "/y.txt", y));
    EXPECT_NE(x, y);
    std::error_code ec;
    fs::create_hard_link(d + "/x.txt", d + "/sub/hard.txt", ec);
    if (!ec) {
        FileIdentity hard;
        ASSERT_TRUE(file_identity(d + "/sub/hard.txt", hard));
        EXPECT_EQ(hard, x);
    }
    // A folder, with a separator at its end or without; nothing there.
    ASSERT_TRUE(file_identity(d + "/sub/", folder));
    ASSERT_TRUE(file_identity(d + "/sub", folder_again));
    EXPECT_EQ(folder, folder_again);
    EXPECT_NE(folder, x);
    FileIdentity none;
    EXPECT_FALSE(file_identity(d + "/missing.txt", none));
    EXPECT_FALSE(file_identity(d + "/missing/x.txt", none));
}

// Names are one key exactly where the file system takes them for one file.
TEST(FileIdentity, NameKeysFoldCaseWhereTheFileSystemDoes) {
    const std::string d = scratch();
    put(d + "/Mixed\xC3\xA9.txt");  // Mixedé.txt
    int err = 0;
    const bool case_blind = kit::platform::path_kind(d + "/mIXED\xC3\xA9.TXT", err) == kit::platform::PathKind::REGULAR;
    EXPECT_EQ(name_key("Mixed\xC3\xA9.txt") == name_key("mIXED\xC3\xA9.TXT"), case_blind);
    EXPECT_EQ(name_key("a.txt"), name_key("a.txt"));
    EXPECT_NE(name_key("a.txt"), name_key("b.txt"));
    if (case_blind) {
        EXPECT_EQ(name_key("caf\xC3\xA9"), name_key("CAF\xC3\x89"));  // café, CAFÉ
        FileIdentity lower, upper;
        ASSERT_TRUE(file_identity(d + "/Mixed\xC3\xA9.txt", lower));
        ASSERT_TRUE(file_identity(d + "/MIXED\xC3\xA9.TXT", upper));
        EXPECT_EQ(lower, upper);
    }
}

}  // namespace
