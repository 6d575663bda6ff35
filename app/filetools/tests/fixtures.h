// The file tools' test fixtures, made by make_fixtures.py when the tests are
// built, and the shared corpus of real-world PDFs.
#pragma once

#include "tests/support/corpusfiles.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

namespace fs = std::filesystem;

// The folder holding the generated fixtures (made by make_fixtures.py when
// the tests are built).
inline fs::path Dir()
{
    return FILETOOLS_FIXTURES;
}

inline std::string Path(const std::string& name)
{
    return (Dir() / name).string();
}

// Every PDF of the shared corpus. Empty (and a failure under CI=true) when
// the corpus is missing.
inline std::vector<fs::path> Corpus()
{
    return testutil::CorpusPdfs(testutil::CorpusDir());
}

// qpdf's page count of a file, -1 when qpdf cannot count it.
inline int QpdfPages(const std::string& file, const std::string& password = "")
{
    int status = -1;
    const std::string pw = password.empty() ? "" : " --password=" + testutil::Quote(password);
    const std::string out =
        testutil::Run("qpdf" + pw + " --show-npages " + testutil::Quote(file) + " 2>/dev/null",
                      &status);
    if (status != 0 && status != 3)
        return -1;
    return std::atoi(out.c_str());
}

// The page count that the corpus's own index (files.json) gives a file of
// the corpus, -1 when it gives none. Damaged files that qpdf cannot count
// have their count there.
inline int CorpusIndexPages(const fs::path& file)
{
    int status = -1;
    const std::string out = testutil::Run(
        "/usr/bin/python3 -c 'import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "for e in d[\"data\"]:\n"
        "    if e[\"path\"].replace(\"/\",\"_\")==sys.argv[2] and e.get(\"pages\"): print(e[\"pages\"])' " +
            testutil::Quote((file.parent_path() / "files.json").string()) + " " +
            testutil::Quote(file.filename().string()),
        &status);
    return status == 0 && !out.empty() ? std::atoi(out.c_str()) : -1;
}

// The words of each page of `file` (up to `lastPage` when above 0) as
// pdftotext reads them, each page's sorted (the layout of the sheet may
// change their order, never the words).
inline std::vector<std::vector<std::string>> PageWords(const fs::path& file, int lastPage = 0)
{
    const std::string last = lastPage > 0 ? " -l " + std::to_string(lastPage) : "";
    const std::string text =
        testutil::Run("pdftotext" + last + " " + testutil::Quote(file.string()) + " - 2>/dev/null");
    std::vector<std::vector<std::string>> pages(1);
    std::string word;
    auto endWord = [&] {
        if (!word.empty())
            pages.back().push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == '\f') {
            endWord();
            pages.emplace_back();
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    if (pages.back().empty())
        pages.pop_back(); // after the last page's form feed
    for (auto& p : pages)
        std::sort(p.begin(), p.end());
    return pages;
}

// What swfpages.py prints for `args` (see there), as name -> rest of the
// line; empty, after a failure, when yaswfp cannot read the file.
inline std::map<std::string, std::string> SwfPages(const std::string& args)
{
    int status = -1;
    const std::string out = testutil::Run(
        "/usr/bin/python3 " TRANCEL_SOURCE_DIR "/app/filetools/tests/swfpages.py " + args + " 2>&1", &status);
    std::map<std::string, std::string> facts;
    if (status != 0) {
        ADD_FAILURE() << "yaswfp cannot read " << args << ": " << out;
        return facts;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        facts[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return facts;
}

} // namespace fixtures
