// test_files_win32.cpp - the files of the Windows build: names in UTF-8 made
// and opened by their UTF-16 names, the atomic write's replace that keeps the
// old file's attributes and refuses a read-only one, nothing left behind
// after a failure or a console's Ctrl-C, and the command line's arguments
// read in UTF-16. Runs under Wine (make test-windows).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files.h"
#include "platform.h"
#include "runtime.h"

namespace {

using kit::platform::InputFile;

std::wstring wide(const std::string& utf8) {
    std::wstring w(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), int(w.size()));
    w.resize(std::size_t(n > 0 ? n : 0));
    return w;
}

std::string utf8(const std::wstring& w) {
    std::string s(w.size() * 4, '\0');
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), int(s.size()), nullptr, nullptr);
    s.resize(std::size_t(n > 0 ? n : 0));
    return s;
}

// The bytes of the file of that wide name; "<none>" when it cannot be opened.
std::string contents(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof buf, &got, nullptr) != 0 && got > 0) out.append(buf, got);
    ::CloseHandle(h);
    return out;
}

bool put(const std::wstring& path, const std::string& bytes) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put_n = 0;
    const bool ok = ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &put_n, nullptr) != 0 && put_n == bytes.size();
    ::CloseHandle(h);
    return ok;
}

// The names in a folder (wide), "." and ".." aside, as UTF-8, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW((wide(dir) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring n = found.cFileName;
        if (n != L"." && n != L"..") names.push_back(utf8(n));
    } while (::FindNextFileW(h, &found) != 0);
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

const auto writes = [](const std::string& bytes, bool succeed = true) {
    return [bytes, succeed](kit::detail::ByteSink& sink) { return sink.write(bytes.data(), bytes.size()) && succeed; };
};

// A fresh folder with a Unicode name under the build's Testing folder,
// removed with what it holds (attributes cleared first) when the test ends.
class FilesWin32 : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
        dir_ = utf8(temp) + "files \xE8\xA1\xA8\xE7\xA4\xBA " +  // "files 表示 <n>"
               std::to_string(::GetCurrentProcessId());
        clear();
        ASSERT_NE(::CreateDirectoryW(wide(dir_).c_str(), nullptr), 0) << dir_;
    }
    void TearDown() override { clear(); }
    void clear() { remove_all(dir_); }
    static void remove_all(const std::string& dir) {
        for (const std::string& n : names_in(dir)) {
            const std::wstring p = wide(dir + "/" + n);
            ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (::DeleteFileW(p.c_str()) == 0) remove_all(dir + "/" + n);
        }
        ::RemoveDirectoryW(wide(dir).c_str());
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// Names beyond any one code page: kanji, a Latin letter with its accent, a
// character outside the Basic Multilingual Plane (a UTF-16 surrogate pair).
const char* const kNames[] = {
    "\xE8\xA1\xA8\xE7\xA4\xBA.txt",                 // 表示.txt
    "na\xC3\xAF" "ve \xE2\x82\xAC.bin",             // naïve €.bin
    "\xF0\x9F\x98\x80 map\xD0\x96.bmp",             // 😀 mapЖ.bmp
};

TEST_F(FilesWin32, UnicodeNamesAreMadeOpenedAndRemovedByTheirOwnNames) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::string path = at(name);
        std::string reason;
        ASSERT_TRUE(kit::detail::write_file_atomically(path, writes("1\r\n2\x1A\n"), reason)) << reason;
        EXPECT_EQ(contents(wide(path)), "1\r\n2\x1A\n");  // the wide name the system shows
        {
            InputFile f;
            ASSERT_EQ(f.open(path), InputFile::Opened::OK);
            char buf[16] = {};
            int err = 0;
            EXPECT_EQ(kit::platform::read(f.handle(), buf, sizeof buf, err), 6);
        }
        int err = 0;
        EXPECT_EQ(kit::platform::path_kind(path, err), kit::platform::PathKind::REGULAR);
        EXPECT_TRUE(kit::platform::remove_file(path));
        EXPECT_EQ(kit::platform::path_kind(path, err), kit::platform::PathKind::NONE);
        EXPECT_EQ(err, ENOENT);
        InputFile gone;
        EXPECT_EQ(gone.open(path), InputFile::Opened::NOT_FOUND);
    }
    int err = 0;
    EXPECT_EQ(kit::platform::path_kind(dir_, err), kit::platform::PathKind::FOLDER);
    EXPECT_EQ(kit::platform::path_kind(dir_ + "/", err), kit::platform::PathKind::FOLDER);  // as the batch asks
    EXPECT_EQ(kit::platform::path_kind("NUL", err), kit::platform::PathKind::OTHER);          // a device
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

TEST_F(FilesWin32, BytesThatAreNoUtf8AreRefusedNotGuessed) {
    const std::string path = at("bad \xFF name.txt");
    std::string reason;
    EXPECT_FALSE(kit::detail::write_file_atomically(path, writes("x"), reason));
    EXPECT_FALSE(reason.empty());
    InputFile f;
    EXPECT_EQ(f.open(path), InputFile::Opened::FAILED);
    EXPECT_EQ(f.error(), EILSEQ);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

TEST_F(FilesWin32, AReplacedFileKeepsItsAttributes) {
    const std::string path = at(kNames[0]);
    // The archive bit is set afresh, whatever the old file had: the file has
    // changed since its last backup.
    constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
    constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
    constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;
    for (const DWORD old_attributes : {kHidden, kArchive, kHidden | kSystem, DWORD(FILE_ATTRIBUTE_NORMAL)}) {
        SCOPED_TRACE(old_attributes);
        ASSERT_TRUE(put(wide(path), "old"));
        ASSERT_NE(::SetFileAttributesW(wide(path).c_str(), old_attributes), 0);
        ASSERT_EQ(::GetFileAttributesW(wide(path).c_str()) & (kHidden | kSystem), old_attributes & (kHidden | kSystem));
        std::string reason;
        ASSERT_TRUE(kit::detail::write_file_atomically(path, writes("new"), reason)) << reason;
        EXPECT_EQ(contents(wide(path)), "new");
        const DWORD now = ::GetFileAttributesW(wide(path).c_str());
        EXPECT_EQ(now & (kHidden | kSystem | kArchive), (old_attributes & (kHidden | kSystem)) | kArchive);
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{kNames[0]});  // no temporary beside it
        ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FilesWin32, ABareNameIsReplacedInTheCurrentFolder) {
    wchar_t was[MAX_PATH + 1] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, was), 0u);
    ASSERT_NE(::SetCurrentDirectoryW(wide(dir_).c_str()), 0);
    std::string reason;
    const bool made = kit::detail::write_file_atomically("bare.csv", writes("1"), reason);
    const bool replaced = kit::detail::write_file_atomically("bare.csv", writes("2"), reason);
    ::SetCurrentDirectoryW(was);
    EXPECT_TRUE(made);
    EXPECT_TRUE(replaced) << reason;
    EXPECT_EQ(contents(wide(at("bare.csv"))), "2");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"bare.csv"});
}

TEST_F(FilesWin32, AnUnwritableTargetIsRefusedWithItsReasonAndNothingLeftBehind) {
    // A read-only file, a missing folder, a folder in the file's place, and a
    // write that fails midway over an existing file.
    const std::string read_only = at("read-only.bmp");
    ASSERT_TRUE(put(wide(read_only), "old"));
    ASSERT_NE(::SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const std::string folder = at("folder.bmp");
    ASSERT_NE(::CreateDirectoryW(wide(folder).c_str(), nullptr), 0);
    const std::string half = at("half.bmp");
    ASSERT_TRUE(put(wide(half), "old"));
    const struct {
        std::string path;
        bool produce_ok;
        std::string reason;
    } cases[] = {
        {read_only, true, "permission denied"},
        {at("no such folder/x.bmp"), true, "No such file or directory"},
        {folder, true, "Is a directory"},
        {half, false, "the data could not be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(kit::detail::write_file_atomically(c.path, writes("new", c.produce_ok), reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(contents(wide(read_only)), "old");
    EXPECT_NE(::GetFileAttributesW(wide(read_only).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(contents(wide(half)), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"folder.bmp", "half.bmp", "read-only.bmp"}));
}

TEST_F(FilesWin32, TheProgramsNamesArePathsAsTheyStand) {
    // Windows' drive d: is its own: no mapping, the backslashes kept, the
    // trailing blanks dropped; ASCII is the same in every code page.
    std::string path;
    ASSERT_EQ(kit::host_path("d:\\data\\map\\abc.txt      ", path), kit::PathStatus::OK);
    EXPECT_EQ(path, "d:\\data\\map\\abc.txt");
    EXPECT_EQ(kit::host_path("d:\\data\\map\\..\\x.txt", path), kit::PathStatus::LEAVES_FOLDER);
    // A typed byte of the console's code page becomes its character in UTF-8.
    const UINT cp = ::GetConsoleCP() != 0 ? ::GetConsoleCP() : ::GetACP();
    const std::wstring e_acute = L"\u00E9";
    char typed[8] = {};
    BOOL lost = FALSE;
    const int n = ::WideCharToMultiByte(cp, 0, e_acute.c_str(), 1, typed, sizeof typed, nullptr, &lost);
    if (n > 0 && !lost) {
        const std::string name = "d:\\data\\map\\" + std::string(typed, std::size_t(n)) + ".txt";
        std::string shown;
        ASSERT_EQ(kit::host_path(name + "  ", path, &shown), kit::PathStatus::OK);
        EXPECT_EQ(path, "d:\\data\\map\\\xC3\xA9.txt") << "code page " << cp;
        EXPECT_EQ(shown, name);  // error texts show the name as the program formed it
    }
    // A lead byte of a double-byte code page with nothing after it is no text.
    if (::IsDBCSLeadByteEx(cp, 0x81) != 0) {
        EXPECT_EQ(kit::host_path("d:\\data\\map\\\x81", path), kit::PathStatus::NOT_TEXT);
    }
}

// A program run with a command line in UTF-16, its standard output and
// error into the files of those names when given, in a console of its own
// when asked (where a Ctrl-C it sends reaches it alone); its exit status, or
// -1 when it cannot be started.
long run(const std::string& program, const std::wstring& arguments, const std::wstring& out = {},
         const std::wstring& err = {}, bool own_console = false) {
    std::wstring exe = wide(program);
    std::replace(exe.begin(), exe.end(), L'/', L'\\');
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open_out = [&](const std::wstring& name) {
        return name.empty() ? INVALID_HANDLE_VALUE
                            : ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                            nullptr);
    };
    const HANDLE out_h = open_out(out);
    const HANDLE err_h = open_out(err);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (out_h != INVALID_HANDLE_VALUE || err_h != INVALID_HANDLE_VALUE) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = INVALID_HANDLE_VALUE;
        si.hStdOutput = out_h;
        si.hStdError = err_h;
    }
    PROCESS_INFORMATION pi{};
    const bool started = ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                          own_console ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &si, &pi) != 0;
    DWORD status = DWORD(-1);
    if (started) {
        ::WaitForSingleObject(pi.hProcess, 60000);
        ::GetExitCodeProcess(pi.hProcess, &status);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    for (const HANDLE h : {out_h, err_h})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return started ? long(status) : -1;
}

long run_probe(const std::wstring& arguments) { return run(DZ_FILES_PROBE, arguments, {}, {}, true); }

TEST_F(FilesWin32, TheCommandLinesArgumentsArriveAsUtf8) {
    const std::string out = at("args.txt");
    std::wstring arguments = L"args \"" + wide(out) + L"\"";
    std::string expected;
    for (const char* name : kNames) {
        arguments += L" \"" + wide(name) + L"\"";
        expected += std::string(name) + "\n";
    }
    arguments += L" plain";
    expected += "plain\n";
    ASSERT_EQ(run_probe(arguments), 0);
    EXPECT_EQ(contents(wide(out)), expected);
}

TEST_F(FilesWin32, ACtrlCDuringTheWriteRemovesTheTemporaryFileUnlessIgnored) {
    const std::string target = at(kNames[2]);
    ASSERT_TRUE(put(wide(target), "old"));
    const long status = run_probe(L"ctrl-c \"" + wide(target) + L"\"");
    if (status == 3) GTEST_SKIP() << "the console's Ctrl-C did not reach the probe here";
    // Ended by the system's handler, in the midst of the write: Windows says
    // STATUS_CONTROL_C_EXIT, Wine 8 status 0 (measured).
    EXPECT_TRUE(status == long(STATUS_CONTROL_C_EXIT) || status == 0) << status;
    EXPECT_EQ(contents(wide(target)), "old");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{kNames[2]});
    // Ignored, the Ctrl-C changes nothing: the write ends and replaces the file.
    EXPECT_EQ(run_probe(L"ctrl-c-ignored \"" + wide(target) + L"\""), 3);
    EXPECT_EQ(contents(wide(target)), std::string(2000, 'n'));
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{kNames[2]});
}

// The program itself: a data file of a Unicode name in a folder of one gives
// its bitmap by its wide name; a bitmap that cannot be replaced (read-only)
// is reported with its reason, as on Linux, and fails the run; an output
// folder and a page of Unicode names are made and linked by their names.
TEST_F(FilesWin32, TheProgramReadsAndWritesUnicodeNamesAndReportsAnUnwritableBitmap) {
    std::wstring sample = wide(std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt");
    std::replace(sample.begin(), sample.end(), L'/', L'\\');
    const std::string data = at(kNames[0]);  // 表示.txt
    const std::string read_only = at("ro.txt");
    ASSERT_NE(::CopyFileW(sample.c_str(), wide(data).c_str(), FALSE), 0);
    ASSERT_NE(::CopyFileW(sample.c_str(), wide(read_only).c_str(), FALSE), 0);
    ASSERT_TRUE(put(wide(at("roeig.bmp")), "old"));
    ASSERT_NE(::SetFileAttributesW(wide(at("roeig.bmp")).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const std::wstring out = wide(dir_ + ".out");
    const std::wstring err = wide(dir_ + ".err");
    const long status = run(DZ_PROGRAM, L"--format bmp \"" + wide(data) + L"\" \"" + wide(read_only) + L"\"", out, err);
    EXPECT_EQ(status, 1);
    const std::string bmp = contents(wide(at("\xE8\xA1\xA8\xE7\xA4\xBA" "eig.bmp")));  // 表示eig.bmp
    EXPECT_EQ(bmp.size(), 1848150u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(contents(out).rfind(data + "\tbeats=500\t", 0), 0u) << contents(out);
    std::string report = contents(err);
    report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());  // a line end of either kind
    EXPECT_EQ(report, "dezadari: " + read_only + ": " + at("roeig.bmp") + ": permission denied\n");
    EXPECT_EQ(contents(wide(at("roeig.bmp"))), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"ro.txt", "roeig.bmp", kNames[0],
                                                        "\xE8\xA1\xA8\xE7\xA4\xBA" "eig.bmp"}));

    // The folders the command line makes and names go through the standard
    // library's paths: those keep the characters too.
    const std::string folder = at("\xE5\x87\xBA\xE5\x8A\x9B");  // 出力
    const std::string page = at("\xE9\xA0\x81.html");              // 頁.html
    EXPECT_EQ(run(DZ_PROGRAM,
                  L"-o \"" + wide(folder) + L"\" --html \"" + wide(page) + L"\" --format bmp,svg \"" + wide(data) + L"\"",
                  out, err),
              0)
        << contents(err);
    EXPECT_EQ(contents(wide(folder + "/\xE8\xA1\xA8\xE7\xA4\xBA" "eig.bmp")).size(), 1848150u);
    EXPECT_NE(contents(wide(page)).find("href=\"%E5%87%BA%E5%8A%9B/%E8%A1%A8%E7%A4%BAeig.svg\""), std::string::npos);
    ::DeleteFileW(out.c_str());
    ::DeleteFileW(err.c_str());
}

}  // namespace

// A pattern stands for the files it names, sorted, its folder part kept as
// given; folders and names of other endings are not taken, and a pattern
// that names nothing reaches the program as it was typed.
TEST_F(FilesWin32, APatternOnTheCommandLineStandsForTheFilesItNames) {
    for (const char* name : {"b.txt", "a.txt", "\xE8\xA1\xA8.txt", "c.dat", "a.txt.bak"}) {
        const std::wstring p = wide(at(name));
        const HANDLE h =
            ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        ::CloseHandle(h);
    }
    ASSERT_NE(::CreateDirectoryW(wide(at("folder.txt")).c_str(), nullptr), 0);
    const std::string out = at("args.txt.out");
    const std::string folder = dir_ + "\\";
    const std::wstring arguments = L"args \"" + wide(out) + L"\" \"" + wide(folder) + L"*.txt\" \"" +
                                   wide(folder) + L"none*.txt\" ?.dat";
    ASSERT_EQ(run_probe(arguments), 0);
    EXPECT_EQ(contents(wide(out)), folder + "a.txt\n" + folder + "b.txt\n" + folder + "\xE8\xA1\xA8.txt\n" + folder +
                                       "none*.txt\n?.dat\n");
}

namespace {

// The probe started with arguments in a console of its own, not waited for;
// its process and thread handles (null when it cannot be started), closed
// by the caller.
PROCESS_INFORMATION start_probe(const std::wstring& arguments) {
    std::wstring exe = wide(DZ_FILES_PROBE);
    std::replace(exe.begin(), exe.end(), L'/', L'\\');
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                         &si, &pi) == 0)
        pi = {};
    return pi;
}

void end_probe(PROCESS_INFORMATION& pi) {
    if (pi.hProcess == nullptr) return;
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 60000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    pi = {};
}

// Waits until the file exists (the probe made it); false after a minute.
bool appears(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        ::Sleep(10);
    }
    return false;
}

}  // namespace

// A rerun whose JSON another program holds open without sharing its
// deletion: the file fails naming the JSON, its older bitmap and PNG stay as
// they were, and no temporary file is left.
TEST_F(FilesWin32, ARerunThatCannotReplaceOneOutputKeepsEveryOlderOne) {
    std::wstring sample = wide(std::string(DZ_SOURCE_DIR) + "/samples/sample500.txt");
    std::wstring abc = wide(std::string(DZ_SOURCE_DIR) + "/tests/e2e/fixtures/abc.txt");
    std::replace(sample.begin(), sample.end(), L'/', L'\\');
    std::replace(abc.begin(), abc.end(), L'/', L'\\');
    const std::string data = at("s.txt");
    ASSERT_NE(::CopyFileW(sample.c_str(), wide(data).c_str(), FALSE), 0);
    const std::wstring out = wide(dir_ + ".out");
    const std::wstring err = wide(dir_ + ".err");
    const std::wstring arguments = L"--format bmp,png --json \"" + wide(data) + L"\"";
    ASSERT_EQ(run(DZ_PROGRAM, arguments, out, err), 0) << contents(err);
    const std::vector<std::string> outputs = {"seig.bmp", "seig.png", "seig.json"};
    std::vector<std::string> before;
    for (const std::string& n : outputs) before.push_back(contents(wide(at(n))));

    ASSERT_NE(::CopyFileW(abc.c_str(), wide(data).c_str(), FALSE), 0);  // other outputs under the same names
    PROCESS_INFORMATION holder = start_probe(L"hold \"" + wide(at("seig.json")) + L"\"");
    ASSERT_NE(holder.hProcess, nullptr);
    const bool held = appears(at("seig.json.held"));
    const long status = held ? run(DZ_PROGRAM, arguments, out, err) : -1;
    end_probe(holder);
    ASSERT_TRUE(held);
    EXPECT_EQ(status, 1);
    const std::string report = contents(err);
    EXPECT_EQ(report.rfind("dezadari: " + data + ": " + at("seig.json") + ": ", 0), 0u) << report;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_TRUE(contents(wide(at(outputs[i]))) == before[i]) << outputs[i] << " changed";
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"s.txt", "seig.bmp", "seig.json", "seig.json.held",
                                                        "seig.png"}));
    ::DeleteFileW(out.c_str());
    ::DeleteFileW(err.c_str());
}

// A temporary file whose writer has ended goes with the next write beside
// it; one of a live writer stays.
TEST_F(FilesWin32, TheTemporariesOfEndedWritersGoThoseOfLiveOnesStay) {
    ASSERT_TRUE(put(wide(at("held.txt")), "x"));
    PROCESS_INFORMATION live = start_probe(L"hold \"" + wide(at("held.txt")) + L"\"");
    PROCESS_INFORMATION ended = start_probe(L"args \"" + wide(at("args.txt")) + L"\"");
    ASSERT_NE(live.hProcess, nullptr);
    ASSERT_NE(ended.hProcess, nullptr);
    ::WaitForSingleObject(ended.hProcess, 60000);  // its handle kept open: the number is not given again meanwhile
    ASSERT_TRUE(appears(at("held.txt.held")));
    // The names the writers' temporary files have: ".dezadari.PID.N.tmp".
    const std::string of_ended = ".dezadari." + std::to_string(ended.dwProcessId) + ".4.tmp";
    const std::string of_live = ".dezadari." + std::to_string(live.dwProcessId) + ".4.tmp";
    ASSERT_TRUE(put(wide(at(of_ended)), "left"));
    ASSERT_TRUE(put(wide(at(of_live)), "in use"));
    std::string reason;
    const bool written = kit::detail::write_file_atomically(at("chart.bmp"), writes("bmp"), reason);
    const std::vector<std::string> names = names_in(dir_);
    end_probe(live);
    end_probe(ended);
    EXPECT_TRUE(written) << reason;
    std::vector<std::string> expected = {"args.txt", "chart.bmp", "held.txt", "held.txt.held", of_live};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}
