/*
 * Runs one conversion batch on the job thread. ConvertJobThread picks a route from OutputFormat:
 * the engine for formats with an engine type code, or a per-item loop for SWF and for PDF, either
 * plain or with cut edges. It then posts the finished message. Routes report through SetItemStatus
 * and PostProgress, which post to the job's window. When an item turns failed with no reason
 * noted, DiagnoseFailure checks the cancel flag, the source and the output folder in that order,
 * and NoteItemFailure keeps only the first reason. JobThread wraps the std::thread, and Stop sets
 * the cancel flag before joining.
 */
#include "app/convertjob.h"

#include "app/controls/windowmessage.h"
#include "app/folders.h"
#include "app/jobroutes.h"
#include "app/controls/langstring.h"
#include "app/textformat.h"
#include "engine/layout/entry.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"
#include "parser/parser.h"

#include <QDebug>

#include <cstddef>

namespace {

// Turns every backslash into "/"; the overload below does the same for a std::wstring.
std::wstring Slashed(const QString& path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s.toStdWString();
}

std::wstring Slashed(const std::wstring& path)
{
    std::wstring s = path;
    for (wchar_t& c : s)
        if (c == L'\\')
            c = L'/';
    return s;
}

// The temporary folder of the engine: this process's folder below TmpFolder,
// else the work folder (created), since the engine's work files have fixed
// names; "/" separators and a trailing "/", as the engine expects.
std::wstring EngineTempFolder(const CFSMSettings& settings)
{
    QString folder = settings.TmpFolder;
    folder.replace(u'\\', u'/');
    folder = folder.isEmpty() ? GetTempFolder() : GetRunFolder(folder);
    CreateFolderTree(folder);
    std::wstring out = Slashed(folder);
    if (out.empty() || out.back() != L'/')
        out += L'/';
    return out;
}

// The reason the source of an item gives, read by the parser: a password
// that is wrong or missing, a file that cannot be read or is no sound PDF.
// 0 when the parser opens it.
int SourceFailure(const stru_ItemData& item, std::string& detail)
{
    try {
        Parser parser;
        // Load throws on any failure to open, and the text of the exception is what sorts the
        // reason below.
        parser.Load(item.source, false, item.password);
        return 0;
    } catch (const std::exception& e) {
        detail = e.what();
    }
    // "wrong password" is tested before "needs a password"; the rfind calls with position 0 are
    // prefix tests; any other message counts as a damaged file.
    if (detail.find("wrong password") != std::string::npos)
        return kFailWrongPassword;
    if (detail.find("needs a password") != std::string::npos)
        return kFailNeedsPassword;
    if (detail.rfind("cannot open the file", 0) == 0 || detail.rfind("not a regular file", 0) == 0)
        return kFailUnreadable;
    return kFailDamaged;
}

// Works out why an item failed when its route noted nothing: the job was
// cancelled, the source cannot be read, the output folder takes no files,
// or else the conversion did not complete.
void DiagnoseFailure(ConvertJob& job, int index)
{
    const stru_ItemData& item = job.items[static_cast<std::size_t>(index)];
    // A reason already noted by the route wins, so the probing below is skipped.
    if (item.failureId != 0)
        return;
    // Cancelling is tested first, so an item stopped by the user is not blamed on its file or
    // folder.
    if (job.cancel.load()) {
        NoteItemFailure(&job, index, kFailCancelled, std::string());
        return;
    }
    std::string detail;
    if (const int reason = SourceFailure(item, detail)) {
        NoteItemFailure(&job, index, reason, detail);
        return;
    }
    // The folder, in UTF-8, is both what is tested and the detail that fills the "%s" of
    // kFailOutputFolder.
    const std::string folder = utf8::FromWide(ItemOutputFolder(job.settings, item.source));
    if (!CanCreateFilesIn(folder)) {
        NoteItemFailure(&job, index, kFailOutputFolder, folder);
        return;
    }
    // Reached only when the source opens and the folder takes files.
    NoteItemFailure(&job, index, kFailIncomplete, std::string());
}

int Index(std::size_t i)
{
    return static_cast<int>(i);
}

// Formats 5 (SWF) and 6 (PDF without cut edges): one route call per item.
template <typename Route>
void RunItemLoop(ConvertJob* job, Route route)
{
    for (std::size_t i = 0; i < job->items.size(); ++i) {
        // Load-failed items keep their state and post nothing.
        if (job->items[i].status == kItemLoadFailed)
            continue;
        SetItemStatus(job, kItemRunning, Index(i));
        const bool ok = route(Index(i));
        SetItemStatus(job, ok ? kItemDone : kItemFailed, Index(i));
        // Cancelling is checked only after an item has its final state, so the current item ends
        // as done or failed and later items stay waiting.
        if (IsJobCancelled(job))
            break;
    }
}

void RunSwfLoop(ConvertJob* job)
{
    RunItemLoop(job, [job](int i) {
        const stru_ItemData& item = job->items[static_cast<std::size_t>(i)];
        const std::wstring output = MakeItemOutputName(*job, i, L".swf");
        return ConvertItemToSwf(output, i, job, item.source, item.pageRange, item.password);
    });
}

void RunPdfLoop(ConvertJob* job)
{
    const int nup = job->settings.OutputXInOne;
    // OutputXInOne 1 gives "_2IN1.pdf", 2 gives "_4IN1.pdf", and any other value gives "_to.pdf".
    const std::wstring suffix = nup == 1 ? L"_2IN1.pdf" : nup == 2 ? L"_4IN1.pdf" : L"_to.pdf";
    // Capturing suffix by reference holds because the lambda runs only inside RunItemLoop, which
    // returns before suffix ends.
    RunItemLoop(job, [job, &suffix](int i) {
        const std::wstring output = MakeItemOutputName(*job, i, suffix);
        return ConvertItemToPdf(output, i, job, job->items[static_cast<std::size_t>(i)].source);
    });
}

void RunCutEdgeLoop(ConvertJob* job)
{
    const CFSMSettings& s = job->settings;
    RunItemLoop(job, [job, &s](int i) {
        // The row shows its start again just before the tool runs.
        SetItemStatus(job, kItemRunning, i);
        // The name is tested with its extension, so an existing output is
        // never chosen.
        const std::wstring output = MakeItemOutputName(*job, i, L"_CutEdge.pdf");
        stru_ItemData& item = job->items[static_cast<std::size_t>(i)];
        const bool ok = CutPdfEdges(job, item.source, output, s.PDFCutLeft, s.PDFCutBottom, s.PDFCutRight,
                                    s.PDFCutTop);
        // The result is written only on success; the buffer is shared, so the list's row sees the
        // path too.
        if (ok)
            *item.result = output;
        return ok;
    });
}

} // namespace

void PostProgress(void* context, int index, unsigned message, int value)
{
    if (!context)
        return;
    auto* job = static_cast<ConvertJob*>(context);
    // The reason is noted before the window hears of the failure.
    if (message == job->stateMessage && value == kItemFailed && index >= 0 &&
        static_cast<std::size_t>(index) < job->items.size())
        DiagnoseFailure(*job, index);
    PostWindowMessage(job->window, message, static_cast<quintptr>(index), value);
}

bool IsJobCancelled(void* context)
{
    // A null context reads as not cancelled.
    return context && static_cast<const ConvertJob*>(context)->cancel.load();
}

void SetItemStatus(ConvertJob* job, int status, int index)
{
    // An index outside the items stores nothing and posts nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= job->items.size())
        return;
    job->items[static_cast<std::size_t>(index)].status = status;
    if (status == kItemFailed)
        DiagnoseFailure(*job, index);
    PostWindowMessage(job->window, job->stateMessage, static_cast<quintptr>(index), status);
}

void NoteItemFailure(ConvertJob* job, int index, int reasonId, const std::string& detail)
{
    if (index < 0 || static_cast<std::size_t>(index) >= job->items.size())
        return;
    stru_ItemData& item = job->items[static_cast<std::size_t>(index)];
    // The first reason stays; later calls for the same item, DiagnoseFailure's included, change
    // nothing.
    if (item.failureId != 0)
        return;
    item.failureId = reasonId;
    item.failureDetail = detail;
    // The program's log (standard error) keeps the reason with the file's
    // path.
    qWarning().noquote() << "Failed:" << QString::fromStdWString(item.source) << "-" << FailureText(item);
}

std::wstring ItemOutputFolder(const CFSMSettings& settings, const std::wstring& source)
{
    if (settings.CustomOutputFolder)
        return Slashed(settings.OutputFolder);
    const std::wstring slashed = Slashed(source);
    const std::size_t slash = slashed.rfind(L'/');
    // A source without any "/" gives an empty folder.
    return slash == std::wstring::npos ? std::wstring() : slashed.substr(0, slash);
}

QString FailureText(const stru_ItemData& item)
{
    if (item.failureId == 0)
        return QString();
    const QString reason = GetLangString(item.failureId);
    const QString detail = QString::fromStdString(item.failureDetail);
    // A reason with "%s" takes the detail in place, as kFailOutputFolder takes the folder;
    // otherwise the detail follows on its own line, or the reason stands alone when the detail is
    // empty.
    if (reason.contains(QStringLiteral("%s")))
        return FormatText(reason, {detail});
    return detail.isEmpty() ? reason : reason + QLatin1Char('\n') + detail;
}

const char* EngineTypeForFormat(int outputFormat)
{
    switch (outputFormat) {
    case 1: return "1";   // EPUB
    case 2: return "3";   // text
    case 3: return "4";   // images
    case 4: return "2";   // HTML
    case 7: return "6";   // Word 2007
    default: return nullptr;
    }
}

void RunEngineJob(ConvertJob* job, const char* typeCode)
{
    const CFSMSettings& s = job->settings;
    const std::string type = typeCode;
    const std::wstring programFolder = Slashed(GetAppFolder());
    // The Word passwords stay alive for the whole engine call.
    const std::wstring wordOpenPassword = s.PDFWordOpenPwd.toStdWString();
    const std::wstring wordPermissionPassword = s.PDFWordPemissionPwd.toStdWString();

    std::vector<Basedata_w> items;
    items.reserve(job->items.size());
    for (const stru_ItemData& item : job->items) {
        exportdata_w in;
        in.type = type;
        in.source = Slashed(item.source);
        in.dest = ItemOutputFolder(s, item.source);
        // An empty range is passed to the engine as "All".
        in.range = item.pageRange.empty() ? std::wstring(L"All") : item.pageRange;
        if (type == "1") {
            in.epubIgnoreImg = s.EpubIgnoreImg != 0;
            // convertKind is true for every EpubConvertKind except 1.
            in.convertKind = s.EpubConvertKind != 1;
        } else if (type == "5") {
            in.convertKind = s.Word03ConvertKind == 0;
        } else if (type == "6") {
            in.convertKind = s.Word07ConvertKind == 0;
        } else if (type == "2") {
            in.htmlIgnoreImg = s.HtmlIgnoreImg != 0;
        } else if (type == "4") {
            in.imgExtract = s.ImgConvertKind != 0;
            in.imgHighRes = s.ImageHighRes;
        }
        in.exePath = programFolder;
        if (type == "5" || type == "6") {
            in.wordOp.bOpenPassword = s.PDFbWordOpenPassword != 0;
            // These pointers point into the strings above, which live until RunEngineJob returns.
            in.wordOp.openPassword = wordOpenPassword.c_str();
            in.wordOp.bPermissionPassword = s.PDFbWordPemissionPassword != 0;
            in.wordOp.permissionPassword = wordPermissionPassword.c_str();
        }
        in.enableOCR = s.EnableOCR != 0;
        in.ocrMode = s.OCRMode;
        in.password = item.password;

        Basedata_w out;
        // The page count is set before exportdata2basedata_w builds the engine record from `in`.
        out.last = item.pageCount;
        exportdata2basedata_w(&out, &in);
        items.push_back(std::move(out));
    }

    const std::wstring tempFolder = EngineTempFolder(s);
    callback_funcs callbacks;
    callbacks.progress = PostProgress;
    callbacks.cancel = IsJobCancelled;
    // With the merge flag set, every item goes into one output named by MergeName; otherwise each
    // item is converted on its own.
    if (s.PDFMerge_Folvane) {
        std::wstring name = s.MergeName.toStdWString();
        mergeall(items, tempFolder, job, callbacks, name);
    } else {
        convert(items, tempFolder, job, callbacks);
    }
    // The copy stops at the shorter of the two lists and writes through each item's shared result
    // buffer.
    for (std::size_t i = 0; i < items.size() && i < job->items.size(); ++i)
        *job->items[i].result = items[i].result;
}

void ConvertJobThread(ConvertJob* job)
{
    const CFSMSettings& s = job->settings;
    if (const char* type = EngineTypeForFormat(s.OutputFormat)) {
        RunEngineJob(job, type);
    } else if (s.OutputFormat == 5) {
        RunSwfLoop(job);
    } else if (s.OutputFormat == 6) {
        // With cut edges chosen but not confirmed, no item runs; as with an unknown format, only
        // the finished message follows.
        if (!s.PDFbCutEdge)
            RunPdfLoop(job);
        else if (job->cutEdgeConfirmed)
            RunCutEdgeLoop(job);
    }
    PostWindowMessage(job->window, job->finishedMessage, 0, 0);
}

void MergeJobThread(ConvertJob* job)
{
    MergeJobItems(job);
    PostWindowMessage(job->window, job->finishedMessage, 0, 0);
}

void JobThread::Start(ConvertJob* job, void (*procedure)(ConvertJob*))
{
    // Assigning to a std::thread that is still joinable calls std::terminate, so the earlier
    // thread is joined first.
    Join();
    job_ = job;
    thread_ = std::thread(procedure, job);
}

void JobThread::Join()
{
    if (thread_.joinable())
        thread_.join();
    // Clearing job_ keeps a later Stop from writing to a job that may already be freed.
    job_ = nullptr;
}

void JobThread::Stop()
{
    // The flag is set only while a job is held; Join then waits for the procedure to see it and
    // return.
    if (job_)
        job_->cancel.store(true);
    Join();
}
