// files_probe.cpp - a Windows program that test_files_win32.cpp starts with
// arguments of its choosing, for what only a process of its own can show.
//
//   files_probe args OUT [ARG...]   writes the program's arguments as the
//                                   platform reads them (UTF-8), one a line,
//                                   to OUT
//   files_probe ctrl-c TARGET       writes TARGET with the console's stop
//                                   guarded and sends its console a Ctrl-C in
//                                   the middle of the write; status 3 when the
//                                   program outlives it and the write is done
//   files_probe ctrl-c-ignored TARGET  the same with SIGINT ignored
//   files_probe hold FILE           opens FILE for reading, sharing neither
//                                   its deletion nor writes, makes FILE.held
//                                   once it has it, and waits to be ended
//
// (Wine 8 delivers Ctrl-C to a program's handlers, but no Ctrl-Break:
// GenerateConsoleCtrlEvent refuses it.)
#include <windows.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "platform.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = kit::platform::command_line(argc, argv);
    if (args.size() < 3) return 2;
    std::string reason;
    if (args[1] == "args") {
        std::string text;
        for (std::size_t i = 3; i < args.size(); ++i) text += args[i] + "\n";
        return kit::detail::write_file_atomically(
                   args[2], [&](kit::detail::ByteSink& s) { return s.write(text.data(), text.size()); }, reason)
                   ? 0
                   : 1;
    }
    if (args[1] == "ctrl-c" || args[1] == "ctrl-c-ignored") {
        ::SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl-C heard, whatever the parent did
        if (args[1] == "ctrl-c-ignored") std::signal(SIGINT, SIG_IGN);
        const bool ok = kit::detail::write_file_atomically(
            args[2],
            [&](kit::detail::ByteSink& s) {
                const std::string half(1000, 'n');
                if (!s.write(half.data(), half.size())) return false;
                ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                ::Sleep(1000);  // the system's handler ends the program meanwhile
                return s.write(half.data(), half.size());
            },
            reason, 0, kit::detail::StopSignals::REMOVE_TEMPORARY);
        return ok ? 3 : 4;
    }
    if (args[1] == "hold") {
        std::wstring name(args[2].size(), L'\0');
        name.resize(std::size_t(::MultiByteToWideChar(CP_UTF8, 0, args[2].data(), int(args[2].size()), name.data(),
                                                      int(name.size()))));
        const HANDLE held =
            ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 1;
        if (!kit::detail::write_file_atomically(
                args[2] + ".held", [](kit::detail::ByteSink&) { return true; }, reason))
            return 1;
        ::Sleep(INFINITE);
    }
    return 2;
}
