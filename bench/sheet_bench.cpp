// Workbooks to PDF through the driver, each run a process of its own: a
// sheet of 5 columns and 8,000 rows against one of 80,000 rows (target: the
// larger at most 12 times the smaller's time, time following the rows),
// and a sheet whose 12,000 cells all show one shared string of 1 MB
// (target: converted or failed cleanly within 30 s and 1 GB). The times
// are medians of --runs runs; the shared string runs once under `timeout`.
//
//   sheet_bench [--runs N] [--small ROWS] [--large ROWS]

#include "bench/benchutil.h"

namespace {

using namespace bench;

bool MakeSheet(const fs::path& out, int rows, int sharedBytes = 0)
{
    std::string cmd = "/usr/bin/python3 " + Quote(std::string(TRANCEL_SOURCE_DIR) + "/tests/support/make_sheet_xlsx.py") + " " +
                      Quote(out.string()) + " " + std::to_string(rows);
    if (sharedBytes > 0)
        cmd += " " + std::to_string(sharedBytes);
    return std::system(cmd.c_str()) == 0;
}

Measure Convert(const fs::path& work, const fs::path& xlsx, int run, const std::vector<std::string>& before = {})
{
    const fs::path out = work / ("out-" + xlsx.stem().string() + "-" + std::to_string(run));
    fs::create_directories(out);
    std::vector<std::string> args = before;
    for (const std::string& a : {std::string(TRANCEL_RUN), std::string("--to-pdf"), std::string("--dest"), out.string(),
                                 xlsx.string()})
        args.push_back(a);
    return RunChild(args);
}

} // namespace

int main(int argc, char** argv)
{
    int small = 8000, large = 80000;
    const Args args = ParseArgs(argc, argv, 3, 1, {{"--small", &small}, {"--large", &large}});
    WorkDir work("sheet-bench");
    const fs::path smallBook = work.path() / "small.xlsx";
    const fs::path largeBook = work.path() / "large.xlsx";
    const fs::path sharedBook = work.path() / "shared.xlsx";
    if (!MakeSheet(smallBook, small) || !MakeSheet(largeBook, large) || !MakeSheet(sharedBook, 12000, 1 << 20)) {
        std::fprintf(stderr, "could not make the workbooks\n");
        return 1;
    }

    const Measure a = Median(args.runs, [&](int r) { return Convert(work.path(), smallBook, r); });
    const Measure b = Median(args.runs, [&](int r) { return Convert(work.path(), largeBook, r); });
    if (!a.ok || !b.ok) {
        std::fprintf(stderr, "a conversion failed\n");
        return 1;
    }
    std::printf("%d rows: %.2f s wall, %.2f s cpu, %.0f MB peak\n", small, a.wall, a.cpu, a.peakMb);
    std::printf("%d rows: %.2f s wall, %.2f s cpu, %.0f MB peak\n", large, b.wall, b.cpu, b.peakMb);
    const double ratio = b.wall / std::max(a.wall, 1e-6);
    std::printf("ratio: %.1fx for %.0fx the rows (target at most 12x): %s\n", ratio, double(large) / small,
                ratio <= 12 ? "holds" : "MISSED");

    const Measure s = Convert(work.path(), sharedBook, 0, {"timeout", "-s", "KILL", "30"});
    std::printf("1 MB shared string in 12,000 cells: %.2f s wall, %.0f MB peak, %s (target 30 s, 1024 MB): %s\n", s.wall,
                s.peakMb, s.ok ? "converted" : "failed", s.wall <= 30 && s.peakMb <= 1024 ? "holds" : "MISSED");
    return 0;
}
