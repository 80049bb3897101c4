// The overview page's links: worked out from where the page and each output
// really are (a folder reached through a symbolic link, "link/.."), so that
// every link of the written page leads to an existing file; and, where no
// relative way exists (another drive on Windows), an absolute file URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch.h"
#include "bmp.h"
#include "platform.h"
#include "batch_fixtures.h"
#include "read_back.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it, named by its canonical path.
struct Folder : dztest::TempFolder {
    Folder() : TempFolder("dz-page-links") { root = fs::canonical(root); }
};

// Every href and src of a page that leads to a file, percent-decoded.
std::vector<std::string> links_of(const std::string& html) {
    std::vector<std::string> links;
    for (const std::string attribute : {" href=\"", " src=\""}) {
        for (std::size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
            const std::size_t start = at + attribute.size();
            if (html[start] == '#') continue;  // the table's links to the page's own cards
            links.push_back(percent_decoded(html.substr(start, html.find('"', start) - start)));
        }
    }
    return links;
}

// Writes each planned output, its name as content.
FileOutcome write_them(const InputFile& in, FileWork&) {
    FileOutcome o = dztest::path_outputs(in);
    o.result.beats = 10;
    o.result.eigenvalues[0] = 1;
    return o;
}

// root/real/site and root/real/charts, and root/link leading to root/real/site.
TEST(PageLinks, EveryLinkLeadsToItsFileWhereverTheNamesGoThrough) {
    Folder f;
    const fs::path real = f.root / "real";
    fs::create_directories(real / "site");
    fs::create_directories(real / "charts");
    std::error_code ec;
    fs::create_directory_symlink(real / "site", f.root / "link", ec);
    if (ec) GTEST_SKIP() << "no symbolic link here: " << ec.message();
    const std::string R = f.root.string() + "/";
    const struct {
        std::string output_dir, page;
    } cases[] = {
        {R + "real/charts", R + "real/site/index.html"},  // the plain case
        {R + "real/charts", R + "link/index.html"},       // the page through the link
        {R + "real/charts", R + "link/../index.html"},    // that is real/index.html
        {R + "link/../charts", R + "real/site/index.html"},
        {R + "link/sub", R + "link/../index.html"},
        {R + "link/../charts", R + "link/../site/../index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output_dir + " and " + c.page);
        const std::vector<std::string> args = {"dezadari", "--format", "png,svg", "--json", "-o", c.output_dir,
                                               "--html", c.page, R + "p01.txt", R + "p 2#.txt"};
        BatchIO io;
        std::string err;
        io.out = [](std::string_view) {};
        io.err = [&](std::string_view s) { err += s; };
        ASSERT_EQ(run_command_line(args, write_them, io, 1), 0) << err;
        const fs::path page = fs::canonical(c.page);
        const std::vector<std::string> links = links_of(slurp(page));
        EXPECT_EQ(links.size(), 2u * 5u) << "a chart and three outputs linked, an image of each file";
        for (const std::string& link : links) {
            EXPECT_EQ(link.find(':'), std::string::npos) << link << ": relative";
            EXPECT_TRUE(fs::is_regular_file(page.parent_path() / link)) << link << " from " << page.parent_path();
        }
        fs::remove(page);
    }
}

TEST(PageLinks, AnAbsoluteFileUrlKeepsTheDrivesColon) {
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"z:/charts/p 1eig.png", "file:///z:/charts/p%201eig.png"},
        {"C:/a:b/x.png", "file:///C:/a%3Ab/x.png"},  // a colon elsewhere is encoded
        {"//server/share/x.png", "file://server/share/x.png"},
        {"/data/x.png", "file:///data/x.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::file_url(c.path), c.url);
}

// Where drives are the system's own, a chart on another drive than the page.
TEST(PageLinks, AChartOnAnotherDriveIsLinkedByItsFileUrl) {
    if (kit::platform::path_separators().find('\\') == std::string_view::npos)
        GTEST_SKIP() << "no drives here (Windows only)";
    EXPECT_EQ(detail::relative_url("z:\\charts\\p01eig.png", "c:\\site"), "file:///z:/charts/p01eig.png");
    EXPECT_EQ(detail::relative_url("z:/charts/p01eig.png", "c:/site/"), "file:///z:/charts/p01eig.png");
    EXPECT_EQ(detail::relative_url("c:\\charts\\p01eig.png", "c:\\site"), "../charts/p01eig.png");
}

}  // namespace
