// dezadari.h - the analysis of dezadari as a library.
//
// One analysis takes the activation times of 1 to 500 beats on 64 channels,
// from an AT data file or from memory, keeps 60 channels, solves their
// covariance matrix and gives the first three principal components: the
// numbers the command line's --json writes, bit for bit, with the
// eigenvectors and the run's console lines besides, and the chart of the
// three loading maps as BMP, PNG or SVG bytes.
//
// Every function may be called from many threads at once: a call keeps its
// state to itself. None writes to standard output or standard error, none
// ends the process. A failure comes back as a Failure, either inside an
// Outcome (the try_ functions, which never throw) or inside an Error thrown.
//
//     #include <dezadari/dezadari.h>
//     dezadari::Result r = dezadari::read("study/p01.txt");
//     std::cout << r.explained_variance[0] << '\n';
//     std::vector<std::uint8_t> png = r.chart(dezadari::ImageFormat::png);
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32) && defined(DEZADARI_SHARED)
#  if defined(DEZADARI_BUILDING)
#    define DEZADARI_API __declspec(dllexport)
#  else
#    define DEZADARI_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define DEZADARI_API __attribute__((visibility("default")))
#else
#  define DEZADARI_API
#endif

namespace dezadari {

inline constexpr int channels = 64;     // channels recorded per beat
inline constexpr int kept = 60;         // channels analysed: all but 25, 32, 39 and 46
inline constexpr int components = 3;    // components mapped
inline constexpr int max_beats = 500;   // beats one analysis may hold

// The library's version, "X.Y", the program's.
DEZADARI_API std::string version();

// How each component's sign is chosen once the solver has given it (the
// command line's --align-signs).
enum class SignRule {
    solver,     // as the solver gives them (the command line without --align-signs)
    largest,    // each component's loading of largest magnitude positive (--align-signs)
    reference,  // each component turned to agree with a reference's loadings (--align-signs=REF)
};

// What changes a result: the command line's options that do.
struct Options {
    SignRule signs = SignRule::solver;
    // For SignRule::reference: the reference's loadings, components 1 to 3,
    // kept channels in order (Result::loadings of the reference). See
    // reference_loadings() for a reference file.
    std::array<std::array<float, kept>, components> reference{};
    // The chart's title, UTF-8 (a byte that is not part of valid UTF-8 is
    // drawn as U+FFFD). Unset: read() takes the file's stem as the command
    // line does, analyse() draws no title.
    std::optional<std::string> title;
};

// The loadings of a reference for SignRule::reference, read as the command
// line reads --align-signs=REF: a JSON this program wrote, or an AT data
// file (its loadings with the solver's signs). Throws Error.
DEZADARI_API std::array<std::array<float, kept>, components> reference_loadings(std::string_view path);

// What went wrong.
enum class FailureKind {
    file_not_found,    // the data file does not exist (or a folder on its way does not)
    cannot_open,       // it exists but cannot be opened or is no regular file
    data_file,         // its contents cannot be read as an AT data file: a value, an early end, NA out of range
    invalid_argument,  // the values or options handed in are not an analysis (shape, beat count, a value beyond 32 bits)
    not_meaningful,    // the eigen solution overflowed single precision: the maps mean nothing
    stopped,           // read_many stopped before this file began
    other,             // anything else (no memory, an output that cannot be made)
};

struct Failure {
    FailureKind kind = FailureKind::other;
    std::string message;  // the whole message, as the command line words it after "dezadari: FILE: "
    std::string path;     // the data file, as given (empty for values in memory)
    long line = 0;        // the line of the file where reading stopped, 1-based; 0 when none
    std::string text;     // the value that could not be read (as the message quotes it); empty when none
};

class DEZADARI_API Error : public std::runtime_error {
public:
    explicit Error(Failure failure);
    const Failure& failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

enum class ImageFormat { bmp, png, svg };

// One analysis. Plain data: copy it, compare it, keep it as long as wanted.
// Arrays of kept channels are in kept order (kept_channels gives each one's
// channel number in the data file); component j is index j - 1.
struct DEZADARI_API Result {
    std::string file;   // the data file as given to read(); empty for analyse()
    std::string title;  // the chart's title, UTF-8
    std::int32_t beats = 0;
    std::array<std::int32_t, kept> kept_channels{};
    std::array<float, kept> channel_means{};
    std::array<float, kept> channel_variances{};
    std::array<float, kept> eigenvalues{};          // all 60, largest first
    std::array<double, kept> explained_variance{};  // each eigenvalue's share of their sum (all 0 when it is 0)
    // The eigenvectors, row-major 60 x 60: eigenvectors[k * 60 + j] is the
    // element of kept channel k + 1 in the eigenvector of component j + 1
    // (column j is component j + 1's), turned as signs says.
    std::array<float, kept * kept> eigenvectors{};
    std::array<std::array<float, kept>, components> loadings{};
    std::array<std::array<std::int16_t, kept>, components> map_values{};
    std::array<std::vector<float>, components> scores;  // beats values each
    std::int32_t solver_code = 0;
    std::array<std::int32_t, components> signs{1, 1, 1};  // 1, or -1 where the component was turned
    // What the run tells about results that are not all meaningful, as the
    // command line notes them ("no variation between the beats: every loading
    // is 0", the components that 2 or 3 beats leave without meaning); the
    // chart's font warnings follow, each as "warning: ...".
    std::vector<std::string> notes;
    std::vector<std::string> transcript;  // the run's console lines, without line ends

    // The JSON the command line's --json writes for this result, byte for
    // byte (its "file" as given here), ending in a line end.
    std::string to_json() const;
    // The chart of the three maps, drawn afresh from map_values and title:
    // the bytes of the file the command line writes in that format.
    std::vector<std::uint8_t> chart(ImageFormat format) const;

    bool operator==(const Result&) const = default;
};

// The analysis of the AT data file at path (a path of this system, UTF-8 on
// Windows). read() throws Error; try_read() never throws.
DEZADARI_API Result read(std::string_view path, const Options& options = {});

// The analysis of beats given in memory: values holds beats x 64 integers,
// beat after beat, channels 1 to 64 of each (as an AT data file lists them),
// so that analyse() of a file's values equals read() of the file (but for
// file, title and the transcript's echo of the name, which there is
// " reading a file  :<memory>"). beats is 1 to 500 and
// values.size() beats * 64. analyse() throws Error; try_analyse() never throws.
DEZADARI_API Result analyse(std::span<const std::int32_t> values, std::size_t beats, const Options& options = {});

// A result or the failure that took its place.
struct Outcome {
    std::optional<Result> result;
    Failure failure;  // meaningful when !result
    bool ok() const noexcept { return result.has_value(); }
};
DEZADARI_API Outcome try_read(std::string_view path, const Options& options = {}) noexcept;
DEZADARI_API Outcome try_analyse(std::span<const std::int32_t> values, std::size_t beats,
                                 const Options& options = {}) noexcept;

// Many files on jobs threads of the library's own (0: one per processor,
// never more than there are files), the outcomes in the order given. When
// stop becomes true no further file begins (those are FailureKind::stopped);
// the files in flight end, and every thread has ended when read_many returns.
DEZADARI_API std::vector<Outcome> read_many(std::span<const std::string> paths, const Options& options = {},
                                            unsigned jobs = 0, const std::atomic<bool>* stop = nullptr);

}  // namespace dezadari
