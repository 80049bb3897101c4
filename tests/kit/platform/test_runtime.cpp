// The run-time layer: error reports and the mapping of the program's drive
// names to the file system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime.h"

namespace {

// kit::fail must leave by throwing kit::RunAborted, which carries the text and the status. If it
// returned instead, status would stay 0 and message empty, and the last two checks would fail.
TEST(Runtime, FailEndsTheRunWithItsMessageAndStatusOneAndPrintsNothing) {
    testing::internal::CaptureStderr();
    int status = 0;
    std::string message;
    try {
        kit::fail("file not found, unit 7, file d:\\data\\map\\abc.txt");
    } catch (const kit::RunAborted& end) {
        status = end.status;
        message = end.message;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the run's client reports it";
    EXPECT_EQ(message, "file not found, unit 7, file d:\\data\\map\\abc.txt");
    EXPECT_EQ(status, 1);
}

TEST(Runtime, ReportWritesOneLineAndEndsNothing) {
    testing::internal::CaptureStderr();
    kit::report("cannot write the bitmap");
    kit::report("cannot write the bitmap");  // no state: the same line again
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dezadari: cannot write the bitmap\ndezadari: cannot write the bitmap\n");
}

TEST(Runtime, DisplayNameDropsTrailingBlanksOnly) {
    EXPECT_EQ(kit::display_name("d:\\data\\map\\abc.txt      "), "d:\\data\\map\\abc.txt");
    // Of the four blanks around and inside the name only the last two go, so seven characters
    // become five.
    EXPECT_EQ(kit::display_name("  a b  "), "  a b");
    EXPECT_EQ(kit::display_name("    "), "");
    EXPECT_EQ(kit::display_name(""), "");
}

struct PathCase {
    const char* drive;  // DEZADARI_DRIVE_D, nullptr: unset
    // A std::string because one row holds a NUL byte inside the name. Built from a plain literal,
    // that name would end at the NUL and the row would test nothing.
    std::string name;
    kit::PathStatus status;
    const char* path;  // on OK
};

TEST(Runtime, HostPathMapsDriveDAndBackslashes) {
    // A name is refused for a component that is exactly "..", wherever the path would end:
    // d:\data\map\..\x.txt would still lie under the drive's folder, yet it gives LEAVES_FOLDER.
    // Trailing blanks go first, so "..   " is refused too, while "...txt" and "..a.txt" are
    // ordinary names.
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
        if (c.drive != nullptr) {
            // The last argument, 1, overwrites the value of the row before. With 0 the first row's
            // folder would stay in force.
            setenv("DEZADARI_DRIVE_D", c.drive, 1);
        } else {
            unsetenv("DEZADARI_DRIVE_D");
        }
        // A starting value that no mapping yields, so the checks below also show that a refused
        // name leaves both outputs alone.
        std::string path = "untouched";
        std::string shown = "untouched";
        EXPECT_EQ(kit::host_path(c.name, path, &shown), c.status) << c.name;
        EXPECT_EQ(path, c.status == kit::PathStatus::OK ? c.path : "untouched") << c.name;
        EXPECT_EQ(shown, path) << c.name;  // here the path's bytes are the program's
    }
    // The typed bytes go to the file system as they are, UTF-8 or not.
    std::string path;
    setenv("DEZADARI_DRIVE_D", "/tmp/drv", 1);
    // The byte 0xFF occurs in no valid UTF-8 text, so a conversion or a check of the encoding on
    // the way would show here. The third argument is left out, as a caller that needs only the
    // path may do.
    EXPECT_EQ(kit::host_path("d:\\data\\map\\\xe9\xff.txt", path), kit::PathStatus::OK);
    EXPECT_EQ(path, "/tmp/drv/data/map/\xe9\xff.txt");
}

}  // namespace
