// test_e2e_outputs.cpp - the built program's outputs on a rerun and where
// their paths lead: a file's outputs replaced together or all kept, the
// summary and the page on standard output, into a FIFO, a device and through
// a link, a chart name of 255 bytes, and the temporary files of a run killed
// by SIGKILL removed by the next run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLE = fs::path(DZ_SOURCE_DIR) / "samples" / "sample500.txt";
const fs::path ABC = fs::path(DZ_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "abc.txt";

struct Drive : dztest::Drive {
    Drive() : dztest::Drive("dz-e2e-outputs") {}
};

// The program with args, its working folder the drive's data folder.
dztest::RunResult run_with(const Drive& d, std::vector<std::string> args, dztest::RunOptions o = {}) {
    args.insert(args.begin(), DZ_PROGRAM);
    o.cwd = d.map();
    return dztest::run(args, "", d.root, o);
}

// The names below folder that look like temporary files.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) found.push_back(n);
    }
    return found;
}

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool immutable_files_here(const fs::path& folder) {
    const fs::path probe = folder / "immutable-probe";
    std::ofstream(probe) << "x";
    const bool ok = std::system(("chattr +i '" + probe.string() + "' 2>/dev/null").c_str()) == 0;
    if (ok) (void)std::system(("chattr -i '" + probe.string() + "'").c_str());
    fs::remove(probe);
    return ok;
}

const std::vector<std::string> kAllOutputs = {"sample500eig.bmp", "sample500eig.png", "sample500eig.svg",
                                              "sample500eig.json"};

// A rerun whose JSON cannot be replaced: the charts of the earlier run stay
// as they were (the same files, the same bytes), the file fails naming the
// JSON, and no temporary file is left.
TEST(OutputsProgram, ARerunThatCannotReplaceOneOutputKeepsEveryOlderOne) {
    struct Case {
        const char* what;
        bool needs_immutable;
    };
    for (const Case& c : {Case{"a non-empty folder in the JSON's place", false},
                          Case{"an immutable JSON", true}}) {
        SCOPED_TRACE(c.what);
        Drive d;
        if (c.needs_immutable && !immutable_files_here(d.map())) {
            std::cout << "[  SKIPPED ] " << c.what << ": chattr +i does not work here\n";
            continue;
        }
        fs::copy_file(SAMPLE, d.map() / "sample500.txt");
        const std::vector<std::string> args = {"--format", "bmp,png,svg", "--json", "-o", "out", "sample500.txt"};
        ASSERT_EQ(run_with(d, args).status, 0);
        const fs::path out = d.map() / "out";
        const fs::path json = out / "sample500eig.json";
        if (c.needs_immutable) {
            ASSERT_EQ(std::system(("chattr +i '" + json.string() + "'").c_str()), 0);
        } else {
            fs::remove(json);
            fs::create_directories(json / "inside");
        }
        std::map<std::string, std::string> before;
        std::map<std::string, ino_t> inodes;
        for (const std::string& n : kAllOutputs) {
            before[n] = fs::is_directory(out / n) ? "<folder>" : dztest::slurp(out / n);
            inodes[n] = inode_of(out / n);
        }
        // A different file under the same name: its outputs would differ.
        fs::copy_file(ABC, d.map() / "sample500.txt", fs::copy_options::overwrite_existing);
        const dztest::RunResult r = run_with(d, args);
        if (c.needs_immutable) (void)std::system(("chattr -i '" + json.string() + "'").c_str());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("dezadari: sample500.txt: out/sample500eig.json: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        for (const std::string& n : kAllOutputs) {
            EXPECT_TRUE((fs::is_directory(out / n) ? "<folder>" : dztest::slurp(out / n)) == before[n]) << n << " changed";
            EXPECT_EQ(inode_of(out / n), inodes[n]) << n;
        }
        EXPECT_EQ(temporaries_in(d.map()), std::vector<std::string>{});
    }
}

// "-" and a name of standard output's own file both print the summary
// there, the report lines left out; the file standard output goes to is
// written into, not replaced. The page likewise. (A private link of the same
// kind as /dev/stdout stands for it: a faulty build would replace the link
// it is given.)
TEST(OutputsProgram, TheSummaryOrThePageOnStandardOutputStandsAlone) {
    Drive d;
    fs::copy_file(SAMPLE, d.map() / "sample500.txt");
    fs::copy_file(ABC, d.map() / "abc.txt");
    fs::create_symlink("/proc/self/fd/1", d.map() / "stdout");
    const fs::path captured = d.map() / "captured.txt";
    for (const char* name : {"-", "stdout", "captured.txt"}) {
        SCOPED_TRACE(name);
        std::ofstream(captured) << "";
        const ino_t inode = inode_of(captured);
        dztest::RunOptions o;
        o.stdout_to = captured;
        const dztest::RunResult r = run_with(d, {"--summary", name, "sample500.txt", "abc.txt"}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string csv = dztest::slurp(captured);
        EXPECT_EQ(csv.rfind("file,status,beats,", 0), 0u) << csv;
        EXPECT_NE(csv.find("\nsample500.txt,ok,500,"), std::string::npos) << csv;
        EXPECT_NE(csv.find("\nabc.txt,ok,"), std::string::npos) << csv;
        EXPECT_EQ(csv.find("beats="), std::string::npos) << csv;  // no report line
        EXPECT_EQ(inode_of(captured), inode);
        EXPECT_EQ(r.err, "");
    }
    const dztest::RunResult page = run_with(d, {"--format", "png", "--html", "-", "abc.txt"});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out.rfind("<!DOCTYPE html>", 0), 0u) << page.out.substr(0, 200);
    EXPECT_NE(page.out.find("src=\"abceig.png\""), std::string::npos);  // relative to the current folder
    EXPECT_FALSE(fs::exists(d.map() / "-"));

    const dztest::RunResult both = run_with(d, {"--format", "png", "--summary", "-", "--html", "-", "abc.txt"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "dezadari: --summary and --html cannot both go to standard output\n");
}

// A FIFO, a device node and a symbolic link as the summary's path: the
// first two are written into and stay what they are, the link is followed
// and its target replaced, the link left a link.
TEST(OutputsProgram, TheSummaryGoesIntoAFifoADeviceAndWhereALinkLeads) {
    Drive d;
    fs::copy_file(ABC, d.map() / "abc.txt");

    const fs::path fifo = d.map() / "summary.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    dztest::RunResult r = run_with(d, {"--summary", "summary.fifo", "abc.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got(65536, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(std::size_t(n > 0 ? n : 0));
    EXPECT_EQ(got.rfind("file,status,beats,", 0), 0u) << got;
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Nobody reads it: the summary fails at once, it does not wait.
    r = run_with(d, {"--summary", "summary.fifo", "abc.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dezadari: summary.fifo: no process reads from it\n");
    EXPECT_TRUE(fs::is_fifo(fifo));

    const fs::path target = d.root / "elsewhere" / "table.csv";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "old\n";
    fs::create_symlink(target, d.map() / "table.csv");
    r = run_with(d, {"--summary", "table.csv", "abc.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d.map() / "table.csv"));
    EXPECT_EQ(dztest::slurp(target).rfind("file,status,beats,", 0), 0u);
    EXPECT_EQ(temporaries_in(d.root), std::vector<std::string>{});

    if (::geteuid() != 0) {
        std::cout << "[  SKIPPED ] the device node: making one needs root\n";
        return;
    }
    const fs::path device = d.map() / "null.dev";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
    r = run_with(d, {"--summary", "null.dev", "--html", "null.dev.html", "--format", "png", "abc.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(device));
    r = run_with(d, {"--json", "-o", "json", "abc.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(d.map() / "json" / "abceig.json");
    ASSERT_EQ(::mknod((d.map() / "json" / "abceig.json").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    r = run_with(d, {"--json", "-o", "json", "abc.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(d.map() / "json" / "abceig.json"));  // a chart's JSON path too
    EXPECT_EQ(temporaries_in(d.root), std::vector<std::string>{});
}

// A data file whose chart's name is 255 bytes long, the most a name may be:
// its chart and JSON are written beside it.
TEST(OutputsProgram, AChartNameOf255BytesIsWritten) {
    Drive d;
    const std::string stem(255 - std::string("eig.json").size(), 'n');
    fs::copy_file(ABC, d.map() / (stem + ".txt"));
    const dztest::RunResult r = run_with(d, {"--json", stem + ".txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(d.map() / (stem + "eig.json")));
    EXPECT_TRUE(fs::exists(d.map() / (stem + "eig.png")));
    EXPECT_EQ(temporaries_in(d.map()), std::vector<std::string>{});
}

// A run killed by SIGKILL while it puts a file's outputs in place (its bitmap
// goes into a FIFO that is read no further, the older PNG and JSON kept
// under temporary names meanwhile) leaves temporary files naming its PID;
// the next run writing into that folder removes them.
TEST(OutputsProgram, TheTemporariesOfARunKilledBySigkillGoWithTheNextRun) {
    Drive d;
    fs::copy_file(SAMPLE, d.map() / "sample500.txt");
    const std::vector<std::string> args = {"--format", "bmp,png", "--json", "-o", "out", "sample500.txt"};
    ASSERT_EQ(run_with(d, args).status, 0);
    const fs::path out = d.map() / "out";
    const fs::path bmp = out / "sample500eig.bmp";
    fs::remove(bmp);
    ASSERT_EQ(::mkfifo(bmp.c_str(), 0600), 0);
    const int reader = ::open(bmp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    std::vector<std::string> left;
    dztest::RunOptions o;
    o.signal = SIGKILL;
    o.signal_when = [&] {
        left = temporaries_in(out);
        return !left.empty();
    };
    o.seconds = 120;
    const dztest::RunResult killed = run_with(d, args, o);
    ::close(reader);
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    left = temporaries_in(out);
    ASSERT_FALSE(left.empty());
    for (const std::string& n : left) EXPECT_EQ(n.rfind(".dezadari.", 0), 0u) << n;

    fs::remove(bmp);
    const dztest::RunResult next = run_with(d, args);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(temporaries_in(out), std::vector<std::string>{});
}

}  // namespace
