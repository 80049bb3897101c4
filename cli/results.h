// results.h - the results of a batch as data: a JSON object per file, the
// rows of the summary table and the HTML overview page of the whole batch.
//
// A FileResult is plain data, filled by the run of one input file (or by its
// failure) and handed to the writers below, which only format: they open no
// file, read no clock and keep no state, so any thread may call them and the
// same result always gives the same text.
//
//   result_json    one JSON object with the file's tables. Every float is
//                  written in the fewest digits that read back to the same
//                  single-precision value, every double likewise to the same
//                  double; a value that is not finite is written as null.
//   summary_*      the CSV table: a header, then one row per file. Fields
//                  are quoted as RFC 4180 says (a comma, quote, CR or LF in
//                  a field; quotes doubled); lines end in LF alone, as Unix
//                  tools expect (RFC 4180 itself asks for CR LF). A text
//                  field (the file, the outputs, the error) that starts
//                  with = + - @, a tab or CR gets a ' before it, so that a
//                  spreadsheet shows it rather than runs it as a formula.
//   overview_html  one static page: a table of the study and a legend, then
//                  a card per file in the order given, the chart by a
//                  relative link, the numbers, a scree plot and a plot of the
//                  scores drawn as inline SVG; no script, no style sheet or
//                  font fetched, nothing outside the batch's own files.
//
// Text from outside the program (file names, messages) is written as UTF-8;
// a byte that is not part of valid UTF-8 becomes U+FFFD, so the JSON and the
// page stay valid whatever the file system's names hold (the CSV keeps the
// bytes as they are: it has no encoding of its own).
//
// Left out on purpose: reading any of these back, locales (the decimal point
// is always '.'), and the files themselves (the caller writes the texts,
// through its temporary file and rename).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One input file of a batch, as its run left it.
struct FileResult {
    std::string file;   // the path as given on the command line
    bool ok = false;
    std::string error;  // the message when !ok (without the "dezadari: FILE: " prefix)
    // What the run tells about results that succeed but do not all mean
    // something (data without variation, too few beats), reported as
    // "dezadari: FILE: NOTE" after the file's report and shown in its card;
    // empty when nothing.
    std::string note;
    std::int32_t beats = 0;                                    // NA
    std::array<std::int32_t, 60> kept_channels{};              // recorded channel numbers, kept order
    std::array<float, 60> channel_means{};                     // AVE
    std::array<float, 60> channel_variances{};                 // VAR
    std::array<float, 60> eigenvalues{};                       // EIG, largest first
    std::int32_t solver_code = 0;                              // ICODE as HOQRVS returned it
    std::array<std::array<float, 60>, 3> loadings{};           // FL of components 1..3, kept order
    std::array<std::array<std::int16_t, 60>, 3> map_values{};  // IFL of components 1..3
    // Each component's sign relative to the solver's: 1, or -1 where it was turned
    // (--align-signs); the eigenvector, loadings, map values and scores above are the turned ones.
    std::array<std::int32_t, 3> signs{1, 1, 1};
    std::array<std::vector<float>, 3> scores;  // per-beat scores of components 1..3, beats values each
    std::vector<std::string> outputs;  // the files written, as paths (charts first, then the JSON)
};

// Each eigenvalue's share of the sum of all 60, the sum and the quotients
// formed in double. Every share is 0 when the sum is 0 (data without
// variation, whose eigenvalues are all 0); not finite when a value is not
// finite.
std::array<double, 60> explained_variance(const FileResult& r);

// x with 2 decimals ("55.48"), a point whatever the locale; empty when x is
// not finite. The one form of a percentage: the report lines (batch.h), the
// summary and the page show a share s as fixed2(s * 100.0), so that they agree.
std::string fixed2(double x);

// The JSON object of r with the keys, in this order: "file", "beats",
// "kept_channels", "channel_means", "channel_variances", "eigenvalues",
// "explained_variance", "solver_code", "loadings", "map_values", "version"
// (the program's, "dezadari X.Y"), "signs" (3 integers) and "scores" (3
// arrays of the values each component's scores hold, [] when none); the
// text ends in a line end. docs/dezadari-result.schema.json describes it.
// Meant for a result that is ok (a failed file has no JSON of its own).
std::string result_json(const FileResult& r);

// The header line of the summary table:
// file,status,beats,pc1_percent,pc2_percent,pc3_percent,pc123_percent,solver_code,outputs,error
std::string summary_header();
// The row of r, ending in a line end. status is ok or failed; the percentages
// come from explained_variance with 2 decimals (pc123 is the sum of the first
// three shares), outputs are joined by ';'. A failed row has its file, status,
// error and the outputs it keeps (as a rule none) and leaves every other
// field empty, but for a row that keeps outputs (its run ended with results
// that are not meaningful): that one has its beats and solver code too. A
// share that is not finite leaves its field empty too.
std::string summary_row(const FileResult& r);

// The tidy tables, one observation a row, for pandas, R and the like. They
// follow the summary's rules (RFC 4180, lines ending in LF, the formula guard
// on the file's name, never on a number) and give a failed file no rows.
// A float is written in the fewest digits that read back to the same
// single-precision value, as a plain CSV number ("0.5", "-1", "1e-05"; no
// ".0" added), an empty cell where it is not finite.
//
// The loadings table's header:
// file,component,channel,position,ring,loading,map_value
std::string loadings_header();
// The rows of r: for component 1 to 3 and kept channel K = 1 to 60 in that
// order, channel its number in the data file (kept_channels), position the
// letter a..j and ring 1..6 of the chart's node of K (the node of angular
// position (K - 1) / 6 + 1 and ring (K - 1) % 6 + 1, as the chart places
// it), the loading and the map value (an integer). None when r failed.
std::string loadings_rows(const FileResult& r);

// The scores table's header: file,beat,score1,score2,score3
std::string scores_header();
// The rows of r: one per beat, from 1, with its scores on components 1 to
// 3. None when r failed or its scores are not there (each of the three
// holds beats values when they are).
std::string scores_rows(const FileResult& r);

struct OverviewInfo {
    std::string version;       // the program's version, as --version prints it
    std::string generated_at;  // when the batch ran, as the caller wants it shown
    std::string chart_format;  // the extension of the outputs the cards show: "png" or "svg"
    std::string signs;         // how the components' signs were set, for the legend: "as the solver gives them"
};

// The overview page of results, to be written as a file in the folder
// page_dir. At the top, a table of the study (a row per file, its name
// linking to its card) and a legend of the charts, then a card per file: its
// chart (loaded lazily, with its size given), its numbers, its scree plot (one
// scale for the whole page: the largest share in the study rounded up to a
// tenth) and, when it has scores, a plot of them over the beats. page_dir (as a path, relative to the working folder or absolute; "" is the
// working folder). Each card's chart is the first of its outputs whose
// extension is info.chart_format; every output is linked. A failed file's
// card shows its message, and the chart and links of the outputs it keeps,
// without numbers; a file with a note shows it above its numbers. Links are relative to page_dir (relative_url: by the
// names as given, so the caller gives real paths), so the page keeps
// working when the folder that holds it and
// the charts is moved.
std::string overview_html(const std::vector<FileResult>& results, const OverviewInfo& info,
                          const std::string& page_dir);

// What the page's head and the batch's end keep of a file once its rows and
// its card are written: under 200 bytes besides its name and its messages,
// so that a study of any size keeps little of each file.
struct StudyEntry {
    std::string file;
    bool ok = false;
    std::string error;
    std::string note;
    std::int32_t beats = 0;
    std::int32_t solver_code = 0;
    std::array<float, 10> eigenvalues{};  // the first ten, largest first
    double eigenvalue_sum = 0;            // of all 60, as explained_variance() adds them
    bool scores = false;                  // the result holds per-beat scores
    std::size_t outputs = 0;              // how many files it wrote (and kept)
};

StudyEntry study_entry(const FileResult& r);

// The page written a card at a time, as the files end, the same bytes as
// overview_html(): overview_head() (the study's table and the legend, which
// need every file), then each card, then overview_foot(). A card's scree plot
// waits for the page's one scale (overview_scale(), known when every file has
// ended): overview_card() leaves it out and says where it goes (scree_at, an
// offset into the card; npos for a card without one), overview_scree() draws it.
double overview_scale(const std::vector<StudyEntry>& entries);
std::string overview_head(const std::vector<StudyEntry>& entries, const OverviewInfo& info);
// The same bytes handed to put a row of the table at a time, so that the
// head of a large study is never held whole; false when put fails.
bool write_overview_head(const std::vector<StudyEntry>& entries, const OverviewInfo& info,
                         const std::function<bool(std::string_view)>& put);
std::string overview_card(const FileResult& r, std::size_t index, const OverviewInfo& info,
                          const std::string& page_dir, std::size_t& scree_at);
std::string overview_scree(const StudyEntry& e, double scale);
std::string_view overview_foot();

namespace detail {

// s with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(const std::string& s);
// s for HTML text or a quoted attribute: & < > " ' as character references.
std::string html_escape(const std::string& s);
// The URL, relative to the folder page_dir, of the file at path (both as
// paths from the working folder, or absolute), each byte other than
// A-Z a-z 0-9 - . _ ~ / percent-encoded (':' too, so that a first segment
// never reads as a scheme). Worked out from the names alone, without looking
// at the file system: the caller hands in real paths where symbolic links
// or ".." may lead elsewhere. Where there is no relative way (Windows:
// another drive or share) it is file_url() of path.
std::string relative_url(const std::string& path, const std::string& page_dir);
// The absolute file URL of an absolute path in its generic form ('/'
// separators), encoded as relative_url() encodes: "/data/p.png" is
// file:///data/p.png, "z:/charts/p.png" file:///z:/charts/p.png (the drive's
// colon kept), "//server/share/p.png" file://server/share/p.png.
std::string file_url(std::string_view path);
// The beats (indices into v) a plot of v draws, increasing: every beat when
// there are at most `most`; else v cut into most/2 stretches of (nearly) equal
// length, each giving its smallest and its largest value (once when they are
// the same beat), so that a spike of one beat still shows. Values that are
// not finite are never drawn.
std::vector<std::size_t> plotted_beats(const std::vector<float>& v, std::size_t most = 200);
// The shortest text of x that reads back as x, with ".0" added when it
// would look like an integer ("-0.0", "3.0"), or "null" when x is not finite.
std::string json_number(float x);
std::string json_number(double x);

}  // namespace detail
