// Hostile PDFs (tests/support/hostilepdf.py: drawings and functions nested
// thousands of levels deep, forms, patterns and soft masks that draw 2^30
// times, a compression bomb) through every road a file takes: each output
// type of the driver, a merge with filetools-run and the page converter
// pdf2swf. None may end the process by a signal or a sanitizer report, or
// leave anything in the temporary folder; the driver converts the file, its
// hostile page failed alone (named on standard error with the limit it
// passed) and the words of the pages around it kept.
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::TempDir;

struct Kind {
    const char* name;
    // What the driver says of page 2 on standard error, or null when the
    // page may convert (MuPDF reads it within its own limits).
    const char* reason;
};

// The limits' reasons, as the parser says them.
constexpr const char* kNested = "page 2 failed: the page nests its drawings more than 100";
constexpr const char* kFunction = "page 2 failed: a function of the page is nested more than 100";
// Objects or time, whichever the machine reaches first.
constexpr const char* kWork = "page 2 failed: the page ";

const Kind kKinds[] = {
    {"deepfunction", kFunction}, {"deepstitching", kFunction}, {"deeparray", nullptr},
    {"deepdict", nullptr},       {"deepobject", nullptr},      {"deepforms", kNested},
    {"deeptype3", kNested},      {"deepsmask", kNested},       {"deeppattern", kNested},
    {"laughs", kWork},           {"laughspattern", nullptr},   {"laughssmask", kWork},
    {"deepq", nullptr},          {"bomb", kWork},
    // Each small annotation a region of its own: HTML pages draw regions
    // until the page's time is spent, and fail it.
    {"annotations", nullptr},
};

// The roads: output types of the driver, "merge" and "swf".
const char* const kRoads[] = {"1", "2", "3", "4", "6", "merge", "swf"};

class Hostile : public ::testing::TestWithParam<std::tuple<Kind, const char*>> {};

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_P(Hostile, EndsWithThePageFailedAlone)
{
    const Kind kind = std::get<0>(GetParam());
    const std::string road = std::get<1>(GetParam());
    TempDir dir;
    const fs::path out = dir.path() / "out";
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(out);
    fs::create_directories(tmp);
    int status = -1;
    const std::string made = testutil::Run("/usr/bin/python3 " +
                                     Quote(std::string(TRANCEL_SOURCE_DIR) +
                                           "/tests/support/hostilepdf.py") +
                                     " " + Quote(dir.path().string()) + " " + kind.name + " 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << made;
    const std::string pdf = (dir.path() / (std::string(kind.name) + ".pdf")).string();

    std::string command;
    if (road == "merge")
        command = std::string(FILETOOLS_RUN) + " --merge --dest " + Quote((out / "merged.pdf").string()) +
                  " " + Quote(pdf) + " " + Quote(pdf);
    else if (road == "swf")
        command = std::string(PDF2SWF) + " " + Quote(pdf) + " -o " + Quote((out / "out.swf").string()) +
                  " -T 9 -f";
    else
        command = std::string(TRANCEL_RUN) + " --protocol --type " + road + " --dest " +
                  Quote(out.string()) + " " + Quote(pdf);
    const std::string errors = (dir.path() / "errors.txt").string();
    const std::string lines =
        testutil::Run("TMPDIR=" + Quote(tmp.string()) + " " + command + " 2>" + Quote(errors), &status);
    const std::string err = Read(errors);

    // Run gives the exit code, or -1 for a process a signal ended.
    ASSERT_GE(status, 0) << "ended by a signal\n" << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(tmp)) << "left in the temporary folder";
    // The file converts, with at most its hostile page failed. A merge
    // that leaves a page out says so and ends with its own code.
    if (road == "merge" && status == 3) {
        EXPECT_NE(err.find("Pages left out"), std::string::npos) << err;
        EXPECT_TRUE(fs::exists(out / "merged.pdf")) << err;
        return;
    }
    EXPECT_EQ(status, 0) << lines << err;
    if (road == "swf" && kind.reason) {
        // The viewer leaves the page blank and names the limit it passed.
        const std::string said = std::string("page 2 cannot be drawn and is left blank: ") +
                                 (kind.reason + std::string_view(kind.reason).find(": ") + 2);
        EXPECT_NE(err.find(said), std::string::npos) << err;
    }
    if (road == "merge" || road == "swf")
        return;
    if (kind.reason) {
        EXPECT_NE(err.find(kind.reason), std::string::npos) << err;
    }
    if (road == "3") {
        const std::string text = Read(out / (std::string(kind.name) + ".txt"));
        EXPECT_NE(text.find("First page of the file."), std::string::npos) << text;
        EXPECT_NE(text.find("Last page of the file."), std::string::npos) << text;
    }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<Kind, const char*>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Hostile,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kRoads)),
                         Name);

} // namespace
