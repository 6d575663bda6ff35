// Helpers shared by the test programs: scratch folders, file contents,
// running command-line tools.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testutil {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes away.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "trancel-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    // The folder as a UTF-8 string ending with "/".
    std::string str() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& p, const std::string& content)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `n` bytes from a fixed pseudo-random sequence of `seed`.
inline std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Runs a shell command; returns its standard output, sets `status` to the
// exit code.
inline std::string Run(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Processor time of the calling thread: unlike the time on the wall, it
// does not grow with the load of a shared machine, so bounds on work done
// on one thread hold on a loaded one.
inline std::chrono::nanoseconds ThreadTime()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Quotes a string for the shell.
inline std::string Quote(const std::string& s);

// Runs LibreOffice headless in the profile folder `profile` with `args`
// (a --convert-to command line, quoted for the shell), within `seconds`.
// A run that fails or times out (LibreOffice can fail to start on a loaded
// machine) is tried once more in a fresh profile beside the first. Returns
// the exit status of the last run: 0 when LibreOffice ran to its end; the
// caller checks the files it expects.
inline int LibreOfficeRun(const fs::path& profile, const std::string& args, int seconds = 600)
{
    int status = -1;
    for (const char* suffix : {"", "-retry"}) {
        Run("timeout " + std::to_string(seconds) + " soffice " +
                Quote("-env:UserInstallation=file://" + profile.string() + suffix) +
                " --headless --norestore " + args + " >/dev/null 2>&1",
            &status);
        if (status == 0)
            break;
    }
    return status;
}

// Quotes a string for the shell.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Pixel size of a JPEG file from its frame header; false when none is found.
inline bool JpegSize(const fs::path& p, int& width, int& height)
{
    const std::string d = ReadFile(p);
    std::size_t i = 2;
    if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF ||
        static_cast<unsigned char>(d[1]) != 0xD8)
        return false;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(d[k]); };
    while (i + 9 < d.size()) {
        if (byte(i) != 0xFF) {
            ++i;
            continue;
        }
        const unsigned char marker = byte(i + 1);
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t len = (byte(i + 2) << 8) | byte(i + 3);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            height = (byte(i + 5) << 8) | byte(i + 6);
            width = (byte(i + 7) << 8) | byte(i + 8);
            return true;
        }
        i += 2 + len;
    }
    return false;
}

// The folder of real-world PDFs (TRANCEL_CORPUS_DIR); empty when it is
// missing, which a test reports as a skip, or as a failure when CI=true.
inline fs::path CorpusDir()
{
    const fs::path corpus = TRANCEL_CORPUS_DIR;
    if (fs::is_directory(corpus))
        return corpus;
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
        ADD_FAILURE() << "no corpus at " << corpus;
    return fs::path();
}

// How many of pdftotext's words (with `mutool`, of mutool's; with `plain`
// too, of mutool's words of letters and digits) a conversion's output kept
// (see tests/support/wordcoverage.py); false when the count could not be
// made. `missing` lists the words not found.
inline bool WordCoverage(const fs::path& pdf, const fs::path& output, int& found, int& total,
                         std::string& missing, bool mutool = false, bool plain = false)
{
    int status = -1;
    const std::string out = Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/tests/support/wordcoverage.py " +
                                    std::string(mutool ? "--mutool " : "") +
                                    std::string(mutool && plain ? "--plain " : "") + Quote(pdf.string()) +
                                    " " + Quote(output.string()),
                                &status);
    std::istringstream in(out);
    if (status != 0 || !(in >> found >> total))
        return false;
    std::getline(in, missing);
    std::getline(in, missing);
    return true;
}

// The pictures of an EPUB book that a reader should never be shown, all one
// colour or larger than 4 megapixels (see tests/support/epubpictures.py),
// one line each in `faults`; `pictures` counts the book's pictures. False
// when the book could not be read.
inline bool EpubPictureFaults(const fs::path& epub, std::string& faults, int& pictures)
{
    int status = -1;
    const std::string out = Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/tests/support/epubpictures.py " +
                                    Quote(epub.string()) + " 2>&1",
                                &status);
    const std::size_t last = out.rfind("PICTURES ");
    if (status != 0 || last == std::string::npos)
        return false;
    faults = out.substr(0, last);
    pictures = std::stoi(out.substr(last + 9));
    return true;
}

// How a line of a PDF's first page comes back in another PDF of the same
// text (see tests/support/lineorder.py): `kept` of its `pairs` of
// consecutive words stay in order, its right end moved by `right` points,
// its height scaled by `height` (NaN when the line was not found).
struct LineKept {
    int kept = 0, pairs = 0;
    double right = 0, height = 0;
};

// One entry for every line of the source's first page; empty when the
// comparison could not be made.
inline std::vector<LineKept> LinesKept(const fs::path& source, const fs::path& output)
{
    int status = -1;
    const std::string out = Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/tests/support/lineorder.py " +
                                    Quote(source.string()) + " " + Quote(output.string()),
                                &status);
    std::vector<LineKept> lines;
    std::istringstream in(out);
    LineKept line;
    std::string right, height;
    while (in >> line.kept >> line.pairs >> right >> height) {
        line.right = std::strtod(right.c_str(), nullptr);
        line.height = std::strtod(height.c_str(), nullptr);
        lines.push_back(line);
    }
    return status == 0 ? lines : std::vector<LineKept>{};
}

// Every one of the `count` lines of the source's first page comes back with
// its words in order, its right end within 2 points of its place and its
// height within 10 percent.
inline void ExpectLinesKept(const fs::path& source, const fs::path& output, std::size_t count)
{
    const std::vector<LineKept> lines = LinesKept(source, output);
    ASSERT_EQ(lines.size(), count) << output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].kept, lines[i].pairs);
        EXPECT_NEAR(lines[i].right, 0.0, 2.0);
        EXPECT_NEAR(lines[i].height, 1.0, 0.1);
    }
}

// LibreOffice's export of a page of a serif and a fixed-pitch paragraph
// (the "justified" and "tex" fixtures of the Word writers' tests): set in
// the faces `serif` and `mono` (parts of their names), not in the sans face
// that fontconfig gives for a font it does not know.
inline void ExpectSerifAndMonoKept(const fs::path& exported, const std::string& serif, const std::string& mono)
{
    const std::string fonts = Run("pdffonts " + Quote(exported.string()) + " 2>/dev/null");
    EXPECT_NE(fonts.find(serif), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(mono), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("DejaVuSans"), std::string::npos) << fonts;
}

// LibreOffice's export of the "justified" fixture (an A4 page whose
// paragraphs in Times-Roman and Courier stand between margins of 72
// points): set in a serif and a fixed-pitch face of those fonts' widths,
// and no word reaches past the right margin.
inline void ExpectJustifiedPageKept(const fs::path& exported)
{
    ExpectSerifAndMonoKept(exported, "NimbusRoman", "NimbusMono");
    std::istringstream in(Run("pdftotext -bbox " + Quote(exported.string()) + " - 2>/dev/null"));
    int words = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("<word ");
        const std::size_t x1 = line.find("xMax=\"", at);
        if (at == std::string::npos || x1 == std::string::npos)
            continue;
        ++words;
        EXPECT_LE(std::strtod(line.c_str() + x1 + 6, nullptr), 595.28 - 72 + 1) << line;
    }
    EXPECT_GT(words, 200);
}

// Makes the named PDF fixtures (see tests/support/pdfgen.py) in `dir`.
inline bool MakePdfFixtures(const fs::path& dir, const std::string& kinds)
{
    int status = -1;
    Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/tests/support/pdfgen.py " +
            Quote(dir.string()) + " " + kinds,
        &status);
    return status == 0;
}

} // namespace testutil
