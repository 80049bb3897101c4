// test_files.cpp - files replaced whole, alone or as a set: a set that
// cannot be put in place leaves every older file as it was; links are
// followed, FIFOs and devices written into; names of any legal length; the
// temporary files of ended writers removed, those of live ones kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "files_read.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using dztest::slurp;

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::function<bool(kit::detail::ByteSink&)> writes(const std::string& bytes, bool succeed = true) {
    return [bytes, succeed](kit::detail::ByteSink& sink) { return sink.write(bytes.data(), bytes.size()) && succeed; };
}

class Files : public testing::Test {
protected:
    void SetUp() override {
        dir_ = dztest::make_temp_folder(fs::temp_directory_path(), "dz-files");
    }
    void TearDown() override {
        (void)std::system(("chattr -R -i '" + dir_.string() + "' 2>/dev/null").c_str());
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    fs::path at(const std::string& name) const { return dir_ / name; }
    fs::path dir_;
};

bool immutable(const fs::path& p) { return std::system(("chattr +i '" + p.string() + "' 2>/dev/null").c_str()) == 0; }

// Three outputs whose last cannot be made or put in place: the first two
// keep their older files (the same files, the same bytes and modes), or stay
// absent when they had none, and nothing else is left in the folder.
TEST_F(Files, ASetThatCannotBeWhollyReplacedStaysAsItWas) {
    struct Case {
        const char* what;
        bool older_files;
        void (*spoil)(const fs::path& last);  // makes the last output fail
        bool produce_fails;
        bool needs_immutable;
    };
    const Case cases[] = {
        {"a non-empty folder in the last one's place", true,
         [](const fs::path& last) { fs::create_directories(last / "inside"); }, false, false},
        {"a FIFO nobody reads in the last one's place", true,
         [](const fs::path& last) { ASSERT_EQ(::mkfifo(last.c_str(), 0600), 0); }, false, false},
        {"the last one's data fails", true, nullptr, true, false},
        {"the last one immutable", true, nullptr, false, true},
        {"a new set whose last one's place holds a folder", false,
         [](const fs::path& last) { fs::create_directories(last / "inside"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const fs::path a = at("x.bmp"), b = at("x.png"), last = at("x.json");
        if (c.older_files) {
            std::ofstream(a) << "old bmp";
            std::ofstream(b) << "old png";
            fs::permissions(b, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (c.spoil != nullptr) c.spoil(last);
        if (c.needs_immutable) {
            std::ofstream(last) << "old json";
            if (!immutable(last)) {
                std::cout << "[  SKIPPED ] " << c.what << ": chattr +i does not work here\n";
                continue;
            }
        }
        const std::vector<std::string> before = names();
        const ino_t ia = inode_of(a), ib = inode_of(b);
        std::string reason;
        const std::size_t failed = kit::files::replace_together(
            {{a.string(), writes("new bmp")}, {b.string(), writes("new png")},
             {last.string(), writes("new json", !c.produce_fails)}},
            reason);
        EXPECT_EQ(failed, 2u);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(names(), before);  // no temporary file, no backup left
        if (c.older_files) {
            EXPECT_EQ(slurp(a), "old bmp");
            EXPECT_EQ(slurp(b), "old png");
            EXPECT_EQ(inode_of(a), ia);
            EXPECT_EQ(inode_of(b), ib);
            EXPECT_EQ(fs::status(b).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

TEST_F(Files, AWholeSetReplacesItsOlderFilesKeepingTheirModes) {
    std::ofstream(at("x.bmp")) << "old";
    fs::permissions(at("x.bmp"), fs::perms::owner_read | fs::perms::owner_write);
    std::string reason;
    EXPECT_EQ(kit::files::replace_together({{at("x.bmp").string(), writes("new bmp")},
                                            {at("x.json").string(), writes("new json")}},
                                           reason),
              2u)
        << reason;
    EXPECT_EQ(slurp(at("x.bmp")), "new bmp");
    EXPECT_EQ(slurp(at("x.json")), "new json");
    EXPECT_EQ(fs::status(at("x.bmp")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(), (std::vector<std::string>{"x.bmp", "x.json"}));
}

// What a path leads to decides what is written: a link's target (beside it,
// in the target's folder; a link to nothing makes its target), the FIFO or
// the device itself. The link, the FIFO and the device stay what they were.
TEST_F(Files, LinksAreFollowedFifosAndDevicesWrittenInto) {
    std::string reason;
    fs::create_directories(at("elsewhere"));
    std::ofstream(at("elsewhere/target.csv")) << "old";
    fs::create_symlink(at("elsewhere/target.csv"), at("link.csv"));
    fs::create_symlink("elsewhere/new.csv", at("dangling.csv"));  // relative to the link's folder
    ASSERT_TRUE(kit::detail::write_file_atomically(at("link.csv").string(), writes("through"), reason)) << reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(at("dangling.csv").string(), writes("made"), reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(at("link.csv")));
    EXPECT_TRUE(fs::is_symlink(at("dangling.csv")));
    EXPECT_EQ(slurp(at("elsewhere/target.csv")), "through");
    EXPECT_EQ(slurp(at("elsewhere/new.csv")), "made");

    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(kit::detail::write_file_atomically(at("pipe").string(), writes("down the pipe"), reason)) << reason;
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 13);
    ::close(reader);
    EXPECT_EQ(std::string(got), "down the pipe");
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
    // Nobody reads it now: refused at once, not waited for.
    EXPECT_FALSE(kit::detail::write_file_atomically(at("pipe").string(), writes("x"), reason));
    EXPECT_EQ(reason, "no process reads from it");

    std::vector<std::string> expected = {"dangling.csv", "elsewhere", "link.csv", "pipe"};
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        EXPECT_TRUE(kit::detail::write_file_atomically(at("null").string(), writes("gone"), reason)) << reason;
        EXPECT_TRUE(fs::is_character_file(at("null")));
        expected.insert(expected.end() - 1, "null");
    } else {
        std::cout << "[  SKIPPED ] the device node: making one needs root\n";
    }
    EXPECT_EQ(names(), expected);
    std::vector<std::string> beside;  // no temporary file beside the targets either
    for (const auto& e : fs::directory_iterator(at("elsewhere"))) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"new.csv", "target.csv"}));
}

// A name of 255 bytes, the most a name may have: its temporary name is short
// whatever the target's.
TEST_F(Files, ANameOfAnyLegalLengthIsWritten) {
    const std::string name(255, 'n');
    std::string reason;
    EXPECT_TRUE(kit::detail::write_file_atomically(at(name).string(), writes("one"), reason)) << reason;
    EXPECT_TRUE(kit::detail::write_file_atomically(at(name).string(), writes("two"), reason)) << reason;
    EXPECT_EQ(kit::files::replace_together({{at(name).string(), writes("three")}}, reason), 1u) << reason;
    EXPECT_EQ(slurp(at(name)), "three");
    EXPECT_EQ(names(), std::vector<std::string>{name});
    EXPECT_LE(kit::files::staging::temporary_name(~0ull, ~0ull).size(), 60u);
}

TEST(TemporaryNames, TellTheirWriterAndNothingElseLooksLikeOne) {
    std::uint64_t pid = 0;
    EXPECT_TRUE(kit::files::staging::temporary_writer(kit::files::staging::temporary_name(4321, 7), pid));
    EXPECT_EQ(pid, 4321u);
    for (const char* other : {".dezadari.12.tmp", ".dezadari.12.3.tmp~", "dezadari.12.3.tmp", ".dezadari.x.3.tmp",
                              ".dezadari.12.3.bmp", ".dezadari..3.tmp", ".dezadari.012.3.tmp", ".x.bmp.12.0.tmp",
                              ".dezadari.99999999999999999999999.1.tmp"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(kit::files::staging::temporary_writer(other, pid));
    }
}

// A process that has ended: its number, once it is waited for.
pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Planted temporaries: the one of an ended writer goes (by the sweep, and by
// a write beside it), those of this process and of a live one stay, and so
// does everything that only looks like one.
TEST_F(Files, TheTemporariesOfEndedWritersGoThoseOfLiveOnesStay) {
    using kit::files::staging::temporary_name;
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string dead = temporary_name(std::uint64_t(ended_process()), 0);
    const std::string own = temporary_name(std::uint64_t(::getpid()), 3);
    const std::string alive = temporary_name(std::uint64_t(live), 1);
    const std::string folder = temporary_name(std::uint64_t(ended_process()), 2);
    for (const std::string& n : {dead, own, alive, std::string("report.tmp"), std::string(".dezadari.1.tmp")})
        std::ofstream(at(n)) << "x";
    fs::create_directories(at(folder));
    std::vector<std::string> kept = {own, alive, folder, "report.tmp", ".dezadari.1.tmp"};
    std::sort(kept.begin(), kept.end());

    kit::files::remove_stale_temporaries(dir_.string() + "/");
    EXPECT_EQ(names(), kept);

    // The next write beside them removes them too.
    std::ofstream(at(dead)) << "x";
    std::string reason;
    ASSERT_TRUE(kit::detail::write_file_atomically(at("chart.bmp").string(), writes("bmp"), reason)) << reason;
    kept.push_back("chart.bmp");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

}  // namespace
