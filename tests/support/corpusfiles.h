// Helpers of the test programs that read the corpus or zip packages: the
// corpus's PDF files in name order, zip listings and entries through unzip.
#pragma once

#include "tests/support/testutil.h"

#include <algorithm>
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

} // namespace testutil
