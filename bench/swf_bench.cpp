// SWF output of a long manual as the desktop program makes it: whole runs
// of "filetools-run --swf" (the program's SWF route: pdf2swf, then packing
// into the viewer template) on one PDF (by default the 117-page LaTeX manual
// of the corpus beside the source tree), against our JPEG pages of the same
// file ("trancel-run --type 4", 96 dpi; and with --hires, 192 dpi, for
// scale: the SWF's pages are drawn at 144 dpi), in turns. Prints the best times and their
// ratio, the median ratio of the turns, the size of the SWF per page and
// the peak memory of pdf2swf alone. Targets: at most 1.5 times the JPEG
// pages' time, at most 150 KB a page.
//
// Needs the viewer template beside the program (bin/temple/pdfReader.swf).
//
//   swf_bench [--runs N] [FILE.pdf]

#include "bench/benchutil.h"

#include "parser/parser.h"

namespace {

using namespace bench;

fs::path Fresh(const fs::path& work, const std::string& name, int run)
{
    const fs::path out = work / (name + std::to_string(run));
    fs::create_directories(out);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    Args args = ParseArgs(argc, argv, 3, 0);
    args.pdf = PdfOrManual(args.pdf);
    if (args.pdf.empty())
        return 1;
    const fs::path bin = fs::path(FILETOOLS_RUN).parent_path();
    if (!fs::exists(bin / "temple" / "pdfReader.swf")) {
        std::fprintf(stderr, "no viewer template at %s\n", (bin / "temple" / "pdfReader.swf").c_str());
        return 1;
    }
    int pages = 0;
    try {
        Parser parser;
        parser.Load(utf8::ToWide(args.pdf), false, "");
        pages = parser.GetPageCount();
    } catch (const ParserError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    WorkDir work("swf-bench");
    // The route's work folder lies under the XDG data folder.
    setenv("XDG_DATA_HOME", (work.path() / "data").c_str(), 1);

    Comparison swf, hires;
    std::uintmax_t bytes = 0;
    for (int r = 0; r < args.runs; ++r) {
        const fs::path swfOut = Fresh(work.path(), "swf", r);
        const Measure route = RunChild({FILETOOLS_RUN, "--swf", "--dest", swfOut.string(), args.pdf});
        const fs::path jpegOut = Fresh(work.path(), "jpeg", r);
        const Measure jpeg = RunChild({TRANCEL_RUN, "--type", "4", "--dest", jpegOut.string(), args.pdf});
        const fs::path hiresOut = Fresh(work.path(), "hires", r);
        const Measure jpegHires =
            RunChild({TRANCEL_RUN, "--type", "4", "--hires", "--dest", hiresOut.string(), args.pdf});
        if (!route.ok || !jpeg.ok || !jpegHires.ok) {
            std::fprintf(stderr, "a conversion failed\n");
            return 1;
        }
        swf.add(Timing{route.wall, route.cpu, true}, Timing{jpeg.wall, jpeg.cpu, true});
        hires.add(Timing{route.wall, route.cpu, true}, Timing{jpegHires.wall, jpegHires.cpu, true});
        for (const auto& e : fs::directory_iterator(swfOut))
            bytes = e.file_size();
    }
    const Measure alone = RunChild({PDF2SWF, args.pdf, "-o", (work.path() / "alone.swf").string(), "-T", "9", "-f"});

    std::printf("file: %s, %d pages, %d runs\n\nSWF through the route against our JPEG pages\n",
                args.pdf.c_str(), pages, args.runs);
    swf.print("SWF (route):", "JPEG (type 4):", "at most 1.5");
    std::printf("\nthe same against JPEG pages at 192 dpi (--hires; SWF pages are 144 dpi)\n");
    hires.print("SWF (route):", "JPEG 192 dpi:", "none, for scale");
    const double perPage = pages > 0 ? double(bytes) / 1024.0 / pages : 0;
    std::printf("\nSWF size: %.0f KB, %.1f KB a page (target: at most 150)\n", double(bytes) / 1024.0,
                perPage);
    std::printf("pdf2swf alone: %.3f s wall, %.3f s processor, peak memory %.0f MB\n", alone.wall,
                alone.cpu, alone.peakMb);
    return 0;
}
