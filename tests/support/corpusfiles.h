// Helpers of the test programs that read the corpus or zip packages: the
// corpus's PDF files in name order, zip listings and entries through unzip.
#pragma once

#include "tests/support/testutil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace testutil {

// The entry names of a zip in archive order (unzip's listing).
inline std::vector<std::string> ZipEntries(const std::string& zip)
{
    std::vector<std::string> names;
    const std::string list = Run("unzip -Z1 " + Quote(zip) + " 2>/dev/null");
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// One entry's bytes, read with unzip.
inline std::string ZipEntry(const std::string& zip, const std::string& name)
{
    return Run("unzip -p " + Quote(zip) + " " + Quote(name) + " 2>/dev/null");
}

// The PDF files of folder `dir` (the corpus from CorpusDir), in name order;
// empty when there are none or `dir` is empty.
inline std::vector<fs::path> CorpusPdfs(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (dir.empty())
        return files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".pdf")
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether a corpus file is one that every conversion may fail: the file
// encrypted with a password the tests do not give, and the one whose
// damaged metadata object leaves the parser nothing to read.
inline bool CorpusMayFail(const fs::path& pdf)
{
    const std::string name = pdf.filename().string();
    return name == "005-libreoffice-writer-password_libreoffice-writer-password.pdf" ||
           name == "017-unreadable-meta-data_unreadablemetadata.pdf";
}

// The corpus's PDF files as the cases of a parameterised suite, one case a
// file, so that CTest runs each in a process of its own with its own time
// limit and spreads them over the cores:
//
//   INSTANTIATE_TEST_SUITE_P(Corpus, Suite, ::testing::ValuesIn(testutil::CorpusCases()),
//                            testutil::CorpusCaseName);
//
// and in the test `const fs::path pdf = GetParam();`, skipped when empty.
// Without a corpus the one empty case stands for it, so that the suite is
// skipped (a failure with CI=true) rather than silently holding no test.
inline std::vector<fs::path> CorpusCases()
{
    std::vector<fs::path> files = CorpusPdfs(CorpusDir());
    if (files.empty())
        files.emplace_back();
    return files;
}

// A case's name: the file's name in letters, digits and underscores (the
// only characters GoogleTest allows), "NoCorpus" for the stand-in.
inline std::string CorpusCaseName(const ::testing::TestParamInfo<fs::path>& info)
{
    if (info.param.empty())
        return "NoCorpus";
    std::string name;
    for (const char c : info.param.stem().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace testutil
