// Every real-world file of the corpus through filetools-run --merge one to a
// sheet, checked against qpdf: a file qpdf reads merges whole (as many
// pages as qpdf counts, the words of each page as on qpdf's own copy of that
// page, and an output qpdf finds sound); a file qpdf cannot read fails with
// nothing written and says why.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

namespace fs = std::filesystem;
using testutil::Quote;

std::string TestName(const testing::TestParamInfo<fs::path>& info)
{
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class CorpusMerge : public testing::TestWithParam<fs::path> {};

TEST_P(CorpusMerge, MergesEveryPageQpdfReads)
{
    const fs::path& file = GetParam();
    testutil::TempDir tmp;
    const fs::path out = tmp.path() / "out.pdf";
    int status = -1;
    const std::string log = testutil::Run(std::string(FILETOOLS_RUN) + " --merge --per-sheet 1 --dest " +
                                              Quote(out.string()) + " " + Quote(file.string()) + " 2>&1",
                                          &status);
    const int pages = fixtures::QpdfPages(file.string());
    if (pages <= 0) {
        // qpdf finds no page (a password, a page tree that is gone): the
        // merge fails, writes nothing and names the file.
        EXPECT_NE(status, 0) << log;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_NE(log.find(file.string()), std::string::npos) << log;
        return;
    }
    ASSERT_EQ(status, 0) << log;
    int checkStatus = -1;
    const std::string check = testutil::Run("qpdf --check " + Quote(out.string()) + " 2>&1", &checkStatus);
    EXPECT_EQ(checkStatus, 0) << check;
    EXPECT_EQ(fixtures::QpdfPages(out.string()), pages);

    const fs::path reference = tmp.path() / "qpdf.pdf";
    testutil::Run("qpdf --empty --pages " + Quote(file.string()) + " -- " + Quote(reference.string()) +
                      " 2>/dev/null",
                  &status);
    ASSERT_TRUE(status == 0 || status == 3);
    const auto ours = fixtures::PageWords(out), theirs = fixtures::PageWords(reference);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t p = 0; p < ours.size(); ++p)
        EXPECT_EQ(ours[p], theirs[p]) << "page " << p + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMerge, testing::ValuesIn(fixtures::Corpus()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusMerge);

} // namespace
