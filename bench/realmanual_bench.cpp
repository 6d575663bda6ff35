// Real manuals from Debian's documentation packages, as a user meets them:
// whole runs of the driver trancel-run against the poppler tools on the same
// file, in turns. Plain text (`--type 3`) against `pdftotext -raw`, and JPEG
// pages at 96 dpi (`--type 4`) against `pdftoppm -r 96 -jpeg`; on every
// processor, on two (the processes pinned to cores 0 and 1, as
// taskset -c 0,1 does) and on one. Prints the medians of wall time,
// processor time (user + system) and peak memory (maximum resident set) of
// both, side by side with their ratios.
// Targets: text at most 0.2 of pdftotext's wall time on all cores and 0.5 on
// two; JPEG pages at most 0.08 of pdftoppm's on all cores; peak memory at
// most 1.5 times the other tool's at every core count.
//
// The manuals are made by different producers: pdfTeX, XeTeX (xdvipdfmx),
// Ghostscript and Apache FOP; bench/setup_real_manuals.sh installs their
// packages. The generated manual of make_long_pdf.py is one more case, and
// so is a PDF given on the command line.
//
//   realmanual_bench [--runs N] [--pages N] [--cores N] [--jpeg-pages N] [FILE.pdf]
//
// --pages: pages of the generated manual (2415); --cores: measure on that
// many cores only (else all, 2 and 1); --jpeg-pages: JPEG pages are measured
// on at most that many first pages of each document (400).

#include "bench/benchutil.h"

#include <thread>

namespace {

using namespace bench;

struct Manual {
    const char* package;
    const char* path;   // installed path; a .gz is unpacked first
};

// pdfTeX (Texinfo), XeTeX (DBLaTeX through xdvipdfmx), Ghostscript (groff
// through ps2pdf), Apache FOP (DocBook).
constexpr Manual kManuals[] = {
    {"bash-doc", "/usr/share/doc/bash/bashref.pdf"},
    {"debian-reference-en", "/usr/share/debian-reference/debian-reference.en.pdf"},
    {"bash-doc", "/usr/share/doc/bash/bash.pdf"},
    {"valgrind", "/usr/share/doc/valgrind/valgrind_manual.pdf.gz"},
};

// The manual as a plain PDF in the work folder; empty when not installed.
std::string Unpack(const Manual& m, const fs::path& work)
{
    const fs::path from = m.path;
    if (!fs::exists(from)) {
        std::fprintf(stderr, "not installed: %s (package %s; run bench/setup_real_manuals.sh)\n", m.path,
                     m.package);
        return {};
    }
    const bool gz = from.extension() == ".gz";
    const fs::path to = work / (gz ? from.stem() : from.filename());
    const std::string cmd = (gz ? "zcat " : "cat ") + Quote(from.string()) + " > " + Quote(to.string());
    return std::system(cmd.c_str()) == 0 ? to.string() : std::string();
}

// One line of pdfinfo's output ("Producer", "Pages"), trimmed.
std::string PdfInfo(const std::string& pdf, const std::string& key)
{
    const std::string cmd = "pdfinfo " + Quote(pdf) + " 2>/dev/null";
    std::string value;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            const std::string s = line;
            if (s.rfind(key + ":", 0) == 0) {
                const auto start = s.find_first_not_of(' ', key.size() + 1);
                value = start == std::string::npos ? "" : s.substr(start);
                while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
                    value.pop_back();
            }
        }
        pclose(p);
    }
    return value;
}

struct Task {
    const char* label;
    const char* theirsName;
    std::vector<std::string> (*ours)(const std::string& pdf, const fs::path& out, int lastPage);
    std::vector<std::string> (*theirs)(const std::string& pdf, const fs::path& out, int lastPage);
    double wallTargetAll;   // ratio of wall time on all cores
    double wallTargetTwo;   // on two cores; 0: none
};

const Task kTasks[] = {
    {"text", "pdftotext -raw",
     [](const std::string& pdf, const fs::path& out, int) {
         return std::vector<std::string>{TRANCEL_RUN, "--type", "3", "--dest", out.string(), pdf};
     },
     [](const std::string& pdf, const fs::path& out, int) {
         return std::vector<std::string>{"pdftotext", "-raw", pdf, (out / "pdftotext.txt").string()};
     },
     0.2, 0.5},
    {"jpeg", "pdftoppm -r 96 -jpeg",
     [](const std::string& pdf, const fs::path& out, int lastPage) {
         return std::vector<std::string>{TRANCEL_RUN, "--type",  "4", "--range", "1-" + std::to_string(lastPage),
                                         "--dest",    out.string(), pdf};
     },
     [](const std::string& pdf, const fs::path& out, int lastPage) {
         return std::vector<std::string>{"pdftoppm", "-r", "96", "-jpeg", "-l", std::to_string(lastPage), pdf,
                                         (out / "page").string()};
     },
     0.08, 0},
};

std::string Target(double target)
{
    char s[32];
    std::snprintf(s, sizeof s, target > 0 ? "<= %.2f" : "-", target);
    return s;
}

// Measures one task on one document at each core count; false when a
// conversion failed.
bool MeasureTask(const Task& task, const std::string& pdf, int lastPage, const std::vector<int>& coreCounts,
             int all, int runs, const fs::path& work)
{
    for (const int cores : coreCounts) {
        std::vector<bench::Measure> ours, theirs;
        for (int r = 0; r < runs; ++r) {
            const fs::path out = work / "out";
            std::error_code ec;
            fs::remove_all(out, ec);
            fs::create_directories(out);
            ours.push_back(RunChild(task.ours(pdf, out, lastPage), cores));
            theirs.push_back(RunChild(task.theirs(pdf, out, lastPage), cores));
            fs::remove_all(out, ec);
            if (!ours.back().ok || !theirs.back().ok) {
                std::fprintf(stderr, "%s: a conversion failed (%s)\n", task.label,
                             ours.back().ok ? task.theirsName : "trancel-run");
                return false;
            }
        }
        const bench::Measure a = Median(runs, [&](int r) { return ours[static_cast<std::size_t>(r)]; });
        const bench::Measure b = Median(runs, [&](int r) { return theirs[static_cast<std::size_t>(r)]; });
        const double wallTarget = cores == all ? task.wallTargetAll : cores == 2 ? task.wallTargetTwo : 0;
        std::printf("  %-4s %d core%s %7.3f %7.3f %5.2fx %-7s %7.3f %7.3f %5.2fx  %6.1f %6.1f %5.2fx <= 1.50\n",
                    task.label, cores, cores == 1 ? " " : "s", a.wall, b.wall, a.wall / b.wall,
                    Target(wallTarget).c_str(), a.cpu, b.cpu, a.cpu / b.cpu, a.peakMb, b.peakMb,
                    a.peakMb / b.peakMb);
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int onlyCores = 0;
    int jpegPages = 400;
    Args args = ParseArgs(argc, argv, 5, 2415, {{"--cores", &onlyCores}, {"--jpeg-pages", &jpegPages}});
    WorkDir work("realmanual-bench");
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    const std::vector<int> coreCounts = onlyCores > 0 ? std::vector<int>{std::min(onlyCores, all)}
                                                      : std::vector<int>{all, 2, 1};

    std::vector<std::string> pdfs;
    for (const Manual& m : kManuals) {
        const std::string pdf = Unpack(m, work.path());
        if (pdf.empty())
            return 1;
        pdfs.push_back(pdf);
    }
    const std::string generated = MakeLongManual(work.path(), args.pages, "generated-manual.pdf");
    if (generated.empty()) {
        std::fprintf(stderr, "could not generate the manual\n");
        return 1;
    }
    pdfs.push_back(generated);
    if (!args.pdf.empty()) {
        if (!fs::exists(args.pdf)) {
            std::fprintf(stderr, "no such PDF: %s\n", args.pdf.c_str());
            return 1;
        }
        pdfs.push_back(args.pdf);
    }

    std::printf("median of %d runs, whole processes; ours first, then the other tool; "
                "JPEG pages: at most the first %d\n",
                args.runs, jpegPages);
    std::printf("                 wall (s)                        processor (s)            peak memory (MB)\n");
    std::printf("                 ours    other   ratio target   ours    other   ratio   ours   other  ratio "
                "target\n");
    for (const std::string& pdf : pdfs) {
        std::printf("%s (%s, %s pages)\n", fs::path(pdf).filename().c_str(), PdfInfo(pdf, "Producer").c_str(),
                    PdfInfo(pdf, "Pages").c_str());
        for (const Task& task : kTasks)
            if (!MeasureTask(task, pdf, jpegPages, coreCounts, all, args.runs, work.path()))
                return 1;
    }
    return 0;
}
