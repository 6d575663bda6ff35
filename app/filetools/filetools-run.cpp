// Command-line driver of the desktop program's file tools.
//
//   filetools-run --count [--source-password PW] FILE...
//   filetools-run --merge [--per-sheet 1|2|4] [--paper NAME] [--landscape]
//                 [--range TEXT] [--open-password PW] [--permission-password PW]
//                 [--allow print,edit,copy] [--source-password PW]
//                 --dest OUT.pdf FILE...
//   filetools-run --swf [--password PW] --dest DIR FILE...
//   filetools-run --swf --merge [--password PW] --dest OUT.swf FILE...
//
// --count prints one line per file, "N counter|parser FILE": the page count
// from the light page counter, or from the parser library where the counter
// cannot tell. A file that neither can count prints "-1 none FILE" and makes
// the exit status non-zero.
//
// --merge runs MergerTool over the files (PDF files and pictures) as the
// desktop program's merge does, printing every progress call as "item
// message value" (item 0 is the first file), "failed ITEM FILE: WHAT" for
// each file it could not read whole (left out, or pages of it lost), and
// finally "result PATH". An existing OUT.pdf is never replaced: the first
// free "OUT(N).pdf" is written instead. Exits 1 when nothing was written, 3
// when the output lacks some file or page, else 0. Diagnostics go to
// standard error only.
//
// --swf runs the desktop program's SWF job on the files, on a job thread
// of its own as the program does: each file through pdf2swf and the viewer
// template of the program's folder into DIR (NAME.swf, NAME(N).swf when
// taken), or with --merge every file merged into OUT.swf. It prints every
// message the job posts as "item message value" and "result PATH" per
// file written; SIGINT and SIGTERM cancel the job. Exits non-zero when an
// item failed; standard error says why, in the words the program's window
// shows: "Failed: FILE - REASON", or the reason a file was not listed.

#include "app/controls/windowmessage.h"
#include "app/controls/langstring.h"
#include "app/convertjob.h"
#include "app/filetools/mergertool.h"
#include "app/filetools/pagecounter.h"
#include "app/filetools/pdflib.h"
#include "app/language.h"
#include "app/pdfcalls.h"
#include "app/textformat.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"
#include "parser/parser.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_cancel{false};
// The cancel flag of the running job, raised from a signal handler too.
std::atomic<std::atomic<bool>*> g_jobCancel{nullptr};

void OnSignal(int)
{
    g_cancel = true;
    if (std::atomic<bool>* job = g_jobCancel.load())
        job->store(true);
}

void OnProgress(void*, int item, unsigned message, int value)
{
    std::printf("%d %u %d\n", item, message, value);
    std::fflush(stdout);
}

bool OnCancel(void*)
{
    return g_cancel.load();
}

// What --merge was given.
struct MergeOptions {
    int nup = 0;
    int paper = 100; // outside the paper table: each sheet as large as its first page
    bool landscape = false;
    std::string range = "All";
    std::string openPassword;
    std::string permissionPassword;
    bool allowPrint = false;
    bool allowEdit = false;
    bool allowCopy = false;
    std::string dest;
};

// Paper names of --paper and their codes in MergerTool's table.
int PaperCode(const std::string& name)
{
    static const char* const names[] = {"A5",    "A4",          "A3",     "Letter",
                                        "Legal", "JuniorLegal", "Ledger", "Tabloid"};
    for (int i = 0; i < 8; ++i)
        if (strcasecmp(name.c_str(), names[i]) == 0)
            return i;
    return name == "original" ? 100 : -2; // 100: outside the table
}

bool ParseAllow(const std::string& list, MergeOptions& o)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string what = list.substr(start, end - start);
        start = end + 1;
        if (what == "print")
            o.allowPrint = true;
        else if (what == "edit")
            o.allowEdit = true;
        else if (what == "copy")
            o.allowCopy = true;
        else if (!what.empty())
            return false;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: filetools-run --count [--source-password PW] FILE...\n"
                 "       filetools-run --merge [--per-sheet 1|2|4] [--paper NAME] [--landscape]\n"
                 "                     [--range TEXT] [--open-password PW]\n"
                 "                     [--permission-password PW] [--allow print,edit,copy]\n"
                 "                     [--source-password PW] --dest OUT.pdf FILE...\n"
                 "       filetools-run --swf [--merge] [--password PW] --dest DIR|OUT.swf FILE...\n"
                 "       filetools-run --help\n");
    return 2;
}

int Help()
{
    std::printf("filetools-run: the desktop program's PDF file tools from the shell\n"
                "\n"
                "  --count [--source-password PW] FILE...\n"
                "      print \"N counter|parser FILE\" for each file: its page count and\n"
                "      which reader found it; exits non-zero when a file cannot be counted\n"
                "  --merge [options] --dest OUT.pdf FILE...\n"
                "      merge PDF files and pictures (.jpg .jpeg .png .tif .tiff) into OUT.pdf\n"
                "      (OUT(N).pdf when OUT.pdf exists); prints \"item message value\" for\n"
                "      each progress call, \"failed ITEM FILE: WHAT\" for each file not read\n"
                "      whole and \"result PATH\"; exits 1 when nothing was written, 3 when\n"
                "      a file or page is missing from the output\n"
                "      --per-sheet 1|2|4           pages on one sheet (default 1)\n"
                "      --paper NAME                A5 A4 A3 Letter Legal JuniorLegal Ledger\n"
                "                                  Tabloid, or original (default: each sheet\n"
                "                                  as large as its first page)\n"
                "      --landscape                 turn the sheets (horizontal layout)\n"
                "      --range TEXT                pages of every PDF: All, Odd, Even, 1-3,7\n"
                "      --open-password PW          password to open the output\n"
                "      --permission-password PW    password to change the output\n"
                "      --allow print,edit,copy     what the permission password allows\n"
                "      --source-password PW        password of encrypted sources\n"
                "  --swf [--password PW] --dest DIR FILE...\n"
                "      convert each file to DIR/NAME.swf as the desktop program does\n"
                "      (pdf2swf and the viewer template beside the program); prints the\n"
                "      job's messages as \"item message value\" and \"result PATH\"\n"
                "  --swf --merge [--password PW] --dest OUT.swf FILE...\n"
                "      merge every file into one SWF\n"
                "  --help\n"
                "      this text\n");
    return 0;
}

// The parser library's page count, -1 when it cannot load the file.
int ParserPageCount(const std::string& path, const std::string& password)
{
    try {
        Parser parser;
        parser.Load(utf8::ToWide(path), false, password.c_str());
        return parser.GetPageCount();
    } catch (...) {
        return -1;
    }
}

int Count(const std::vector<std::string>& files, const std::string& password)
{
    int status = 0;
    for (const std::string& file : files) {
        int n = PdfPageCounter::GetPageCount(utf8::ToWide(file));
        const char* how = "counter";
        if (n < 0) {
            n = ParserPageCount(file, password);
            how = n < 0 ? "none" : "parser";
        }
        if (n < 0) {
            std::fprintf(stderr, "filetools-run: cannot count the pages of %s\n", file.c_str());
            status = 1;
        }
        std::printf("%d %s %s\n", n, how, file.c_str());
    }
    return status;
}

int Merge(const MergeOptions& o, const std::vector<std::string>& files,
          const std::string& sourcePassword)
{
    if (o.dest.empty())
        return Usage();
    // The output's name: OUT.pdf, or OUT(N).pdf when that exists.
    std::wstring stem = utf8::ToWide(o.dest);
    std::wstring ext;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, L".pdf") == 0) {
        ext = L".pdf";
        stem.resize(stem.size() - 4);
    }
    const std::wstring dest = ClaimOutputFile(stem, ext);
    if (dest.empty()) {
        std::fprintf(stderr, "filetools-run: cannot create %s\n", o.dest.c_str());
        return 1;
    }

    MergerTool tool;
    tool.SetCallBack(&g_cancel, OnProgress, OnCancel);
    tool.SetOpenPwd(o.openPassword.c_str());
    if (!o.openPassword.empty() || !o.permissionPassword.empty())
        tool.SetPemissionPwd(o.permissionPassword.c_str(), o.allowEdit, o.allowCopy, o.allowPrint);
    tool.SetLayout(o.paper, o.nup, o.landscape ? 2 : 0);
    tool.SetOutPDFPath(dest.c_str());
    const char* range = o.range == "All" ? nullptr : o.range.c_str();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::wstring path = utf8::ToWide(files[i]);
        tool.AppendMergeSrc(static_cast<int>(i) + 1, path.c_str(),
                            PdfPageCounter::GetPageCount(path), range, sourcePassword.c_str());
    }
    const bool written = tool.StartMerge(-1);
    for (int index : tool.SkippedSources())
        std::printf("failed %d %s\n", index - 1, tool.ProblemOf(index).detail.c_str());
    if (!written) {
        DeleteFile(dest); // the empty file that held the name
        std::fprintf(stderr, "filetools-run: merge failed, nothing written\n");
        return 1;
    }
    std::printf("result %s\n", utf8::FromWide(dest).c_str());
    if (!tool.SkippedSources().empty()) {
        std::fprintf(stderr, "filetools-run: not every file was merged whole\n");
        return 3;
    }
    return 0;
}

// Prints the messages a job posts, as the desktop program's window
// receives them, and ends the event loop when the job has finished.
class ProtocolPrinter : public QObject {
public:
    explicit ProtocolPrinter(unsigned finishedMessage) : finished_(finishedMessage) {}
    bool event(QEvent* e) override
    {
        const WindowMessage* m = AsWindowMessage(e);
        if (!m)
            return QObject::event(e);
        if (m->message() == finished_) {
            QCoreApplication::quit();
        } else {
            std::printf("%d %u %d\n", static_cast<int>(m->wParam()), m->message(),
                        static_cast<int>(m->lParam()));
            std::fflush(stdout);
        }
        return true;
    }

private:
    unsigned finished_;
};

int Swf(int argc, char** argv, bool merge, const std::string& dest, const std::vector<std::string>& files,
        const std::string& password)
{
    if (dest.empty())
        return Usage();
    QCoreApplication app(argc, argv);
    // Failed items are reported with their reasons in the program's words.
    SetLangStringLookup(LookupLangString);
    ConvertJob job;
    ProtocolPrinter printer(job.finishedMessage);
    job.window = &printer;
    CFSMSettings& s = job.settings;
    s.OutputFormat = 5;
    s.CustomOutputFolder = 1;
    s.PDFSizeAx = 3; // a merge keeps every page's own size, one to a sheet
    const QFileInfo out(QString::fromStdString(dest));
    if (merge) {
        s.OutputFolder = out.absolutePath();
        s.MergeName = out.fileName();
        if (s.MergeName.endsWith(QStringLiteral(".swf"), Qt::CaseInsensitive))
            s.MergeName.chop(4);
    } else {
        s.OutputFolder = out.absoluteFilePath();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        stru_ItemData item;
        item.rowNumber = static_cast<int>(i) + 1;
        const QFileInfo info(QString::fromStdString(files[i]));
        item.source = info.absoluteFilePath().toStdWString();
        item.password = password;
        item.pageCount = std::max(ParserPageCount(files[i], password), 0);
        // As the program's window lists files: one that cannot be read is
        // left out with its reason; one whose password is wrong or missing
        // is converted and fails with its reason.
        const bool readable = info.isFile() && info.isReadable();
        if (!readable || PdfPasswordCheck(info.absoluteFilePath()) == PdfProtection::Unreadable) {
            const QString why = FormatText(GetLangString(readable ? 292 : 291), {QString::fromStdString(files[i])});
            std::fprintf(stderr, "filetools-run: %s\n", why.toUtf8().constData());
            item.status = kItemLoadFailed;
        }
        job.items.push_back(std::move(item));
    }

    g_jobCancel = &job.cancel;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (g_cancel.load())
        job.cancel = true;
    JobThread thread;
    thread.Start(&job, merge ? MergeJobThread : ConvertJobThread);
    app.exec();
    thread.Join();
    g_jobCancel = nullptr;

    int status = 0;
    std::string last;
    for (const stru_ItemData& item : job.items) {
        if (item.status != kItemDone) {
            status = 1;
            continue;
        }
        const std::string result = QString::fromStdWString(*item.result).toStdString();
        if (result != last) // a merge gives every item the one output
            std::printf("result %s\n", result.c_str());
        last = result;
    }
    if (job.cancel.load())
        std::fprintf(stderr, "filetools-run: cancelled\n");
    else if (status != 0)
        std::fprintf(stderr, "filetools-run: not every file was converted\n");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    filetools::SetUpPdfLibrary();
    std::string command, sourcePassword, swfPassword;
    bool swfMerge = false;
    MergeOptions merge;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help")
            return Help();
        if (arg == "--swf") {
            swfMerge = swfMerge || command == "--merge";
            command = arg;
        } else if (arg == "--merge" && command == "--swf") {
            swfMerge = true;
        } else if (arg == "--count" || arg == "--merge") {
            command = arg;
        } else if (arg == "--password") {
            if (!value(swfPassword))
                return Usage();
        } else if (arg == "--source-password") {
            if (!value(sourcePassword))
                return Usage();
        } else if (arg == "--per-sheet") {
            if (!value(v) || (v != "1" && v != "2" && v != "4"))
                return Usage();
            merge.nup = v == "1" ? 0 : v == "2" ? 1 : 2;
        } else if (arg == "--paper") {
            if (!value(v) || (merge.paper = PaperCode(v)) == -2)
                return Usage();
        } else if (arg == "--landscape") {
            merge.landscape = true;
        } else if (arg == "--range") {
            if (!value(merge.range))
                return Usage();
        } else if (arg == "--open-password") {
            if (!value(merge.openPassword))
                return Usage();
        } else if (arg == "--permission-password") {
            if (!value(merge.permissionPassword))
                return Usage();
        } else if (arg == "--allow") {
            if (!value(v) || !ParseAllow(v, merge))
                return Usage();
        } else if (arg == "--dest") {
            if (!value(merge.dest))
                return Usage();
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return Usage();
    if (command == "--count")
        return Count(files, sourcePassword);
    if (command == "--swf")
        return Swf(argc, argv, swfMerge, merge.dest, files, swfPassword);
    if (command == "--merge") {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        return Merge(merge, files, sourcePassword);
    }
    return Usage();
}
