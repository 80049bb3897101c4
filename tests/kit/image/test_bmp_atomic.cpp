// test_bmp_atomic.cpp - the bitmap is replaced whole or not at all, also when
// the real file write fails midway.
//
// test_chart.cpp fails the writer through its sink seam at a few budgets,
// over an existing file. This file adds the cases beside it: the operating
// system itself refusing the rest of the file (a file-size limit, as a full
// disk would, through the writer's own file sink and its partial writes),
// for the writer and for save image with its report; a failure at the very
// last byte; and a failure with no earlier file, after which no file of the
// target's name may exist.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp.h"
#include "canvas.h"
#include "chart_window.h"
#include "failing_sink.h"
#include "kit_test_util.h"
#include "runtime.h"
#include "window_registry.h"

namespace {

using kit::detail::ByteSink;
using kit::detail::Canvas;

// The process's file-size limit lowered to `bytes` while it lives, with
// SIGXFSZ ignored, so that a write beyond it fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

using kittest::FailingSink;

class BitmapAtomic : public testing::Test {
protected:
    void SetUp() override {
        dir_ = kittest::temp_dir("bmp-atomic");
        ASSERT_FALSE(dir_.empty());
        ::setenv("DEZADARI_DRIVE_D", dir_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool write(const std::string& path, const Canvas& c, std::string& reason) {
        return kit::detail::write_file_atomically(
            path, [&](ByteSink& s) { return kit::detail::encode_bmp(s, c, {0, 0, c.width - 1, c.height - 1}); },
            reason);
    }
    std::string dir_;
};

TEST_F(BitmapAtomic, TheSystemRefusingTheRestLeavesTheOldFileAndNoTemporary) {
    // 640 x 480 at 24 bits is 921654 bytes: the file sink writes it in several
    // 64 KiB pieces, and the limit cuts one of them short, then refuses.
    const std::string path = dir_ + "/chart.bmp";
    Canvas old_picture(64, 48);
    old_picture.fill(0xFF0000u);
    std::string reason;
    ASSERT_TRUE(write(path, old_picture, reason)) << reason;
    const auto before = kittest::read_file(path);

    Canvas big(640, 480);
    big.fill(0x0000FFu);
    for (rlim_t limit : {rlim_t(0), rlim_t(53), rlim_t(100000), rlim_t(921653)}) {
        SCOPED_TRACE(limit);
        reason.clear();
        bool ok = true;
        {
            FileSizeLimit l(limit);
            ASSERT_TRUE(l.ok());
            ok = write(path, big, reason);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(reason, "File too large");
        EXPECT_EQ(kittest::read_file(path), before);
        EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"chart.bmp"});
    }
    // At exactly the file's size the same write goes through.
    {
        FileSizeLimit l(921654);
        ASSERT_TRUE(l.ok());
        EXPECT_TRUE(write(path, big, reason)) << reason;
    }
    EXPECT_EQ(kittest::read_file(path).size(), 921654u);
}

TEST_F(BitmapAtomic, AFailureWithNoEarlierFileLeavesNoFileAtAll) {
    const std::string path = dir_ + "/new.bmp";
    Canvas c(300, 200);
    c.fill(0x00FF00u);
    const std::size_t size = kit::detail::bmp_file_size(300, 200);
    for (std::size_t budget : {std::size_t(0), size / 2, size - 1}) {  // the last byte too
        SCOPED_TRACE(budget);
        std::string reason;
        EXPECT_FALSE(kit::detail::write_file_atomically(
            path,
            [&](ByteSink& s) {
                FailingSink f(s, budget);
                return kit::detail::encode_bmp(f, c, {0, 0, 299, 199});
            },
            reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(kittest::list_dir(dir_).empty());
    }
}

TEST_F(BitmapAtomic, TheReservedSizeIsOnlyAHint) {
    // Blocks reserved for more or fewer bytes than produce writes: the file
    // holds exactly what was written, and a failure still leaves nothing.
    const std::string path = dir_ + "/hint.bin";
    const std::string data(5000, 'x');
    for (std::uint64_t size : {std::uint64_t(1), std::uint64_t(5000), std::uint64_t(1) << 20}) {
        SCOPED_TRACE(size);
        std::string reason;
        ASSERT_TRUE(kit::detail::write_file_atomically(
            path, [&](ByteSink& s) { return s.write(data.data(), data.size()); }, reason, size))
            << reason;
        EXPECT_EQ(kittest::read_file(path).size(), data.size());
        EXPECT_FALSE(kit::detail::write_file_atomically(
            dir_ + "/never.bin", [&](ByteSink& s) { return s.write(data.data(), 10) && false; }, reason, size));
        EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"hint.bin"});
    }
}

TEST_F(BitmapAtomic, SaveImageOnAFullDiskReportsAndKeepsTheOldBitmap) {
    kit::detail::ChartWindow w(12, 1280, 1024, kit::detail::save_bitmap_file);
    ASSERT_EQ(w.save_image("d:\\chart.bmp", 10, 10, 1000, 630), 0);
    const auto before = kittest::read_file(dir_ + "/chart.bmp");
    ASSERT_EQ(before.size(), 54u + 2976u * 621u);

    w.set_background(0xFFFFFF);
    w.clear();
    testing::internal::CaptureStderr();
    std::int16_t result = 0;
    {
        FileSizeLimit l(1000000);  // about half the chart's bitmap
        ASSERT_TRUE(l.ok());
        result = w.save_image("d:\\chart.bmp", 10, 10, 1000, 630);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, "dezadari: cannot write the bitmap file d:\\chart.bmp (" + dir_ + "/chart.bmp): File too large\n");
    EXPECT_EQ(kittest::read_file(dir_ + "/chart.bmp"), before);
    EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"chart.bmp"});
}

// The permission bits of path.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
}

// The process's umask set to `mask` while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST_F(BitmapAtomic, AReplacedFileKeepsItsModeAndOneTheUserMayNotWriteStays) {
    // The owner's write bit decides for the owner, root included (the tests
    // may run as root, who could write any file: the bits still speak).
    Canvas c(20, 10);
    c.fill(0x00FF00u);
    const std::string path = dir_ + "/chart.bmp";
    const struct {
        mode_t mask, before;
        bool replaced;
        mode_t after;
    } cases[] = {
        {022, 0600, true, 0600},  // a private bitmap stays private
        {000, 0600, true, 0600},  // whatever the umask
        {077, 0664, true, 0664},
        {022, 0200, true, 0200},
        {022, 0444, false, 0444},  // read-only: not replaced
        {022, 0044, false, 0044},  // others may read but the owner may not write
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << k.before << " umask " << k.mask);
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << "old bitmap";
        ASSERT_EQ(::chmod(path.c_str(), k.before), 0);
        std::string reason;
        bool ok = false;
        {
            Umask m(k.mask);
            ok = write(path, c, reason);
        }
        EXPECT_EQ(ok, k.replaced) << reason;
        EXPECT_EQ(reason, k.replaced ? "" : "permission denied");
        EXPECT_EQ(mode_of(path), k.after);
        EXPECT_EQ(kittest::read_file(path).size(), k.replaced ? kit::detail::bmp_file_size(20, 10) : 10u);
        EXPECT_EQ(kittest::list_dir(dir_), std::vector<std::string>{"chart.bmp"});
    }
    // A new file gets the usual mode from the umask.
    for (const mode_t mask : {mode_t(022), mode_t(000), mode_t(077)}) {
        std::filesystem::remove(path);
        std::string reason;
        Umask m(mask);
        ASSERT_TRUE(write(path, c, reason)) << reason;
        EXPECT_EQ(mode_of(path), 0666 & ~mask);
    }
}

}  // namespace

namespace {
extern "C" void note_stop(int) {}
}  // namespace

// The stop signals during a write: left to the process's own handlers unless
// the write asks for the temporary file's removal (the dialogue's chart
// window), which holds for the write alone. A program that handles them
// itself (the command line lets its files in flight finish) keeps its
// handlers through every write.
TEST_F(BitmapAtomic, StopSignalsAreTakenOverOnlyByAWriteThatAsksAndOnlyWhileItLasts) {
    struct sigaction ours {}, before[3] {};
    ours.sa_handler = note_stop;
    sigemptyset(&ours.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int k = 0; k < 3; ++k) ASSERT_EQ(::sigaction(signals[k], &ours, &before[k]), 0);
    const auto handlers = [&] {
        std::vector<bool> mine;
        for (const int s : signals) {
            struct sigaction now {};
            ::sigaction(s, nullptr, &now);
            mine.push_back(now.sa_handler == note_stop);
        }
        return mine;
    };
    const std::vector<bool> all_ours(3, true), none_ours(3, false);
    const std::string path = dir_ + "/x.bmp";
    std::string reason;
    for (const auto signals_asked : {kit::detail::StopSignals::UNTOUCHED, kit::detail::StopSignals::REMOVE_TEMPORARY}) {
        const bool takes_over = signals_asked == kit::detail::StopSignals::REMOVE_TEMPORARY;
        std::vector<bool> during;
        EXPECT_TRUE(kit::detail::write_file_atomically(
            path,
            [&](ByteSink& s) {
                during = handlers();
                return s.write("x", 1);
            },
            reason, 0, signals_asked))
            << reason;
        EXPECT_EQ(during, takes_over ? none_ours : all_ours);
        EXPECT_EQ(handlers(), all_ours) << "restored after the write";
    }
    for (int k = 0; k < 3; ++k) ::sigaction(signals[k], &before[k], nullptr);
}
