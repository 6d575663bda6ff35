// Merging with MergerTool against qpdf putting the same pages side by side
// (qpdf --empty --pages FILE... -- OUT), one page to a sheet:
//   - a generated PDF of 10,000 pages (target: at most 1.5x qpdf's time);
//   - a generated one-page PDF whose page tree claims 1,000,000,000 pages,
//     merged by the driver filetools-run in its own process (target: under
//     1 s and 100 MB);
//   - real PDF files (target: at most twice qpdf's time).
//
//   merge_bench [--runs N] [--pages N] [FILE.pdf...]
//
// Without files it takes the first 20 files of the shared corpus that open
// without a password, in name order; without those it skips that part.

#include "app/filetools/mergertool.h"
#include "bench/benchutil.h"
#include "engine/layout/fileutil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace bench;

// Corpus files that qpdf opens without a password, in name order.
std::vector<std::string> CorpusFiles(std::size_t count)
{
    std::vector<std::string> files;
    const fs::path dir = fs::path(TRANCEL_SOURCE_DIR).parent_path() / "shared/corpus/pdf";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".pdf")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> usable;
    for (const std::string& f : files) {
        if (usable.size() == count)
            break;
        if (std::system(("qpdf --requires-password " + Quote(f) + " >/dev/null 2>&1").c_str()) != 0 &&
            MergerTool::GetPdfInfo(utf8::ToWide(f).c_str()) > 0)
            usable.push_back(f);
    }
    return usable;
}

Timing TimeMerge(const std::vector<std::string>& files, const fs::path& out)
{
    MergerTool tool;
    tool.SetLayout(100, 0, 0); // one page to a sheet, each sheet its page's size
    const std::wstring dest = utf8::ToWide(out.string());
    tool.SetOutPDFPath(dest.c_str());
    for (std::size_t i = 0; i < files.size(); ++i)
        tool.AppendMergeSrc(static_cast<int>(i) + 1, utf8::ToWide(files[i]).c_str(), 0, nullptr,
                            nullptr);
    Timing t;
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    t.ok = tool.StartMerge(-1);
    t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    t.cpu = CpuSeconds(RUSAGE_SELF) - c0;
    return t;
}

// A classic PDF of `pages` letter pages, each showing its number; the page
// tree's /Count says `claimed` (0: the truth).
bool WriteGeneratedPdf(const fs::path& out, int pages, long long claimed)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 0; k < pages; ++k)
        kids += std::to_string(4 + 2 * k) + " 0 R ";
    add("<< /Type /Pages /Kids [" + kids + "] /Count " +
        std::to_string(claimed > 0 ? claimed : pages) + " >>");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int k = 0; k < pages; ++k) {
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 "
            "0 R >> >> /Contents " + std::to_string(5 + 2 * k) + " 0 R >>");
        const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(k + 1) + ") Tj ET";
        add("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return WriteFileReplacing(out.string(), pdf.data(), pdf.size());
}

// Our merge against qpdf's, `runs` turns; false when a merge failed.
bool Compare(const std::vector<std::string>& files, const fs::path& work, int runs,
             const char* target)
{
    std::string qpdf = "qpdf --empty --pages";
    for (const std::string& f : files)
        qpdf += " " + Quote(f);
    qpdf += " -- " + Quote((work / "qpdf.pdf").string()) + " 2>/dev/null";
    Comparison cmp;
    for (int r = 0; r < runs; ++r) {
        const fs::path ours = work / ("ours" + std::to_string(r) + ".pdf");
        const Timing a = TimeMerge(files, ours);
        const Timing b = TimeCommand(qpdf);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "merge_bench: a merge failed (ours %d, qpdf %d)\n", a.ok, b.ok);
            return false;
        }
        if (r == 0)
            std::printf("pages: ours %d, qpdf %d\n",
                        MergerTool::GetPdfInfo(utf8::ToWide(ours.string()).c_str()),
                        MergerTool::GetPdfInfo(utf8::ToWide((work / "qpdf.pdf").string()).c_str()));
        cmp.add(a, b);
        fs::remove(ours);
    }
    cmp.print("MergerTool", "qpdf --pages", target);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int pages = 10000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pages" && i + 1 < argc)
            pages = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(a);
    }
    WorkDir work("merge-bench");

    const fs::path lying = work.path() / "count-lie.pdf";
    const fs::path lyingOut = work.path() / "count-lie-out.pdf";
    if (!WriteGeneratedPdf(lying, 1, 1000000000LL)) {
        std::fprintf(stderr, "merge_bench: cannot write %s\n", lying.c_str());
        return 1;
    }
    const Measure m =
        RunChild({FILETOOLS_RUN, "--merge", "--dest", lyingOut.string(), lying.string()});
    std::printf("one page claiming 1,000,000,000: %.3f s wall, %.1f MB peak, %s "
                "(target: under 1 s and 100 MB)\n",
                m.wall, m.peakMb, m.ok && fs::exists(lyingOut) ? "merged" : "FAILED");

    const fs::path longPdf = work.path() / "long.pdf";
    if (!WriteGeneratedPdf(longPdf, pages, 0)) {
        std::fprintf(stderr, "merge_bench: cannot write %s\n", longPdf.c_str());
        return 1;
    }
    std::printf("merging one generated file of %d pages, %d turns\n", pages, runs);
    if (!Compare({longPdf.string()}, work.path(), runs, "at most 1.5x"))
        return 1;

    if (files.empty())
        files = CorpusFiles(20);
    if (files.empty()) {
        std::printf("no corpus files: real files not merged\n");
        return 0;
    }
    std::printf("merging %zu files, %d turns\n", files.size(), runs);
    return Compare(files, work.path(), runs, "at most 2x") ? 0 : 1;
}
