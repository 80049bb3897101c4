// files.cpp - the set of files replaced together and the temporary names,
// the same on every system (files.h); the pieces are the platform file's.
#include "files.h"

#include <atomic>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform.h"

namespace kit::files {

namespace staging {

namespace {

constexpr std::string_view kPrefix = ".dezadari.";
constexpr std::string_view kSuffix = ".tmp";

std::atomic<std::uint64_t> g_temp_counter{0};

// The number at the start of text, up to its first non-digit; false when
// there is none or it does not fit.
bool leading_number(std::string_view text, std::uint64_t& value, std::size_t& length) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    length = std::size_t(end - text.data());
    return ec == std::errc() && length > 0;
}

}  // namespace

std::string temporary_name(std::uint64_t pid, std::uint64_t n) {
    return std::string(kPrefix) + std::to_string(pid) + "." + std::to_string(n) + std::string(kSuffix);
}

bool temporary_writer(std::string_view name, std::uint64_t& pid) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    std::size_t length = 0;
    std::uint64_t n = 0;
    if (!leading_number(name, pid, length) || (name[0] == '0' && length > 1)) return false;
    name.remove_prefix(length);
    if (name.empty() || name[0] != '.') return false;
    name.remove_prefix(1);
    if (!leading_number(name, n, length) || (name[0] == '0' && length > 1)) return false;
    return name.substr(length) == kSuffix;
}

std::string next_temporary_name() { return temporary_name(current_process(), g_temp_counter.fetch_add(1)); }

}  // namespace staging

std::size_t replace_together(const std::vector<Output>& outputs, std::string& reason) {
    std::vector<staging::Staged> staged(outputs.size());
    const auto discard_all = [&] {
        for (staging::Staged& s : staged) staging::discard(s);
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!staging::stage(outputs[i].path, outputs[i].produce, outputs[i].size, staged[i], reason)) {
            discard_all();
            return i;
        }
    }
    // The regular files first, the straight writes last: a write into a
    // device cannot be taken back, a rename can.
    std::vector<std::size_t> order;
    for (const bool straight : {false, true})
        for (std::size_t i = 0; i < staged.size(); ++i)
            if (staged[i].temp.empty() == straight) order.push_back(i);
    for (std::size_t k = 0; k < order.size(); ++k) {
        staging::Staged& s = staged[order[k]];
        std::string why = staging::keep_old(s);
        if (why.empty()) why = staging::put(s);
        if (!why.empty()) {
            for (std::size_t j = k; j-- > 0;) staging::put_back(staged[order[j]]);
            discard_all();
            reason = std::move(why);
            return order[k];
        }
    }
    discard_all();  // the older files' second names
    return outputs.size();
}

void remove_stale_temporaries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : platform::filesystem_path(folder);
    fs::directory_iterator it(dir, ec);
    const std::uint64_t self = staging::current_process();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::uint64_t pid = 0;
        const std::string name = platform::path_string(it->path().filename());
        if (!staging::temporary_writer(name, pid) || pid == self || !staging::process_ended(pid)) continue;
        std::error_code kind_ec;
        if (it->is_regular_file(kind_ec)) fs::remove(it->path(), kind_ec);
    }
}

}  // namespace kit::files
