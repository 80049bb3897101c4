// The run-time layer: error reports and the mapping of the program's drive
// names to the file system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime.h"

namespace {

TEST(Runtime, FailFlushesOutputReportsOneLineAndAbortsWithStatusOne) {
    std::fputs("before", stdout);  // still in the stream's buffer
    testing::internal::CaptureStderr();
    int status = 0;
    // The status is read from the exception. A kit::fail that returned would leave it at 0, and
    // the check for 1 at the end would catch that.
    try {
        kit::fail("file not found, unit 7, file d:\\data\\map\\abc.txt");
    } catch (const kit::RunAborted& end) {
        status = end.status;
    }
    // The whole of stderr is compared, so the prefix, the single line end and the absence of any
    // further line all count.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dezadari: file not found, unit 7, file d:\\data\\map\\abc.txt\n");
    EXPECT_EQ(status, 1);
}

TEST(Runtime, ReportKeepsTheRunGoingWithAFailedStatus) {
    // The status outlives the call that sets it, so this check needs a process in which nothing
    // has yet made it nonzero. It also makes the check at the end meaningful: the change comes
    // from the report in between.
    EXPECT_EQ(kit::exit_status(), 0);
    testing::internal::CaptureStderr();
    kit::report("cannot write the bitmap");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dezadari: cannot write the bitmap\n");
    // Any nonzero value will do; the test fixes no particular number.
    EXPECT_NE(kit::exit_status(), 0);
}

TEST(Runtime, DisplayNameDropsTrailingBlanksOnly) {
    EXPECT_EQ(kit::display_name("d:\\data\\map\\abc.txt      "), "d:\\data\\map\\abc.txt");
    EXPECT_EQ(kit::display_name("  a b  "), "  a b");
    // A name of nothing but blanks shrinks to the empty string; no single blank is kept.
    EXPECT_EQ(kit::display_name("    "), "");
    EXPECT_EQ(kit::display_name(""), "");
}

struct PathCase {
    const char* drive;  // DEZADARI_DRIVE_D, nullptr: unset
    std::string name;
    // For any status but OK the path field is not compared, so the refused rows just hold "".
    kit::PathStatus status;
    const char* path;  // on OK
};

TEST(Runtime, HostPathMapsDriveDAndBackslashes) {
    // The rows vary the drive folder first: a trailing slash on it is not doubled, and an unset or
    // empty variable both give /mnt/d. The c: row keeps its drive letter but still has its
    // backslashes turned, giving c:/x/y.txt.
    const PathCase cases[] = {
        {"/tmp/drv", "d:\\data\\map\\abc.txt            ", kit::PathStatus::OK, "/tmp/drv/data/map/abc.txt"},
        {"/tmp/drv", "D:\\data\\map\\abceig.bmp", kit::PathStatus::OK, "/tmp/drv/data/map/abceig.bmp"},
        {"/tmp/drv/", "d:\\data\\map\\abc.txt", kit::PathStatus::OK, "/tmp/drv/data/map/abc.txt"},
        {nullptr, "d:\\data\\map\\abc.txt", kit::PathStatus::OK, "/mnt/d/data/map/abc.txt"},
        {"", "d:\\data\\map\\abc.txt", kit::PathStatus::OK, "/mnt/d/data/map/abc.txt"},
        {"/tmp/drv", "d:\\data\\map\\.txt", kit::PathStatus::OK, "/tmp/drv/data/map/.txt"},
        {"/tmp/drv", "d:\\data\\map\\...txt", kit::PathStatus::OK, "/tmp/drv/data/map/...txt"},
        {"/tmp/drv", "d:\\data\\map\\..a.txt", kit::PathStatus::OK, "/tmp/drv/data/map/..a.txt"},
        {"/tmp/drv", "d:\\data\\map\\sub\\x.txt", kit::PathStatus::OK, "/tmp/drv/data/map/sub/x.txt"},
        {"/tmp/drv", "c:\\x\\y.txt", kit::PathStatus::OK, "c:/x/y.txt"},  // only drive d: is mapped
        {"/tmp/drv", "d:\\data\\map\\..\\x.txt", kit::PathStatus::LEAVES_FOLDER, ""},
        {"/tmp/drv", "d:\\data\\map\\../x.txt", kit::PathStatus::LEAVES_FOLDER, ""},
        {"/tmp/drv", "d:\\data\\map\\a\\..\\..\\..\\etc\\x.txt", kit::PathStatus::LEAVES_FOLDER, ""},
        {"/tmp/drv", "d:\\data\\map\\..", kit::PathStatus::LEAVES_FOLDER, ""},
        {"/tmp/drv", "d:\\data\\map\\..   ", kit::PathStatus::LEAVES_FOLDER, ""},
        {"/tmp/drv", std::string("d:\\data\\map\\ab\0c.txt", 21), kit::PathStatus::NUL_BYTE, ""},
    };
    for (const PathCase& c : cases) {
        // A null drive needs its own branch, since setenv must be given a string; the empty string
        // is a separate case that leaves the variable set.
        if (c.drive != nullptr) {
            setenv("DEZADARI_DRIVE_D", c.drive, 1);
        } else {
            unsetenv("DEZADARI_DRIVE_D");
        }
        // Set afresh for each row, so a path left from an earlier row cannot pass for this row's
        // result.
        std::string path = "untouched";
        EXPECT_EQ(kit::host_path(c.name, path), c.status) << c.name;
        EXPECT_EQ(path, c.status == kit::PathStatus::OK ? c.path : "untouched") << c.name;
    }
}

}  // namespace
