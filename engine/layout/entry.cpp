#include "engine/layout/entry.h"

#include "engine/layout/block.h"
#include "engine/layout/book.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/globalenum.h"
#include "engine/layout/imageblock.h"
#include "engine/layout/iwriter.h"
#include "engine/layout/pictureexport.h"
#include "engine/layout/textblock.h"
#include "engine/layout/utf8.h"
#include "engine/layout/writertable.h"
#include "engine/writers/content/chapter.h"
#include "engine/writers/docx/word07content.h"
#include "parser/parser.h"
#include "parser/write_failures.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// Reports progress and item states through the caller's callbacks.
class Reporter {
public:
    Reporter(void* ctx, const callback_funcs& cb) : ctx_(ctx), cb_(cb) {}
    void percent(int item, int value) const { send(item, WM_PROGRESS_PERCENT, value); }
    void state(int item, int value) const { send(item, WM_PROGRESS_STATE, value); }

private:
    void send(int item, unsigned message, int value) const
    {
        if (cb_.progress)
            cb_.progress(ctx_, item, message, value);
    }
    void* ctx_;
    callback_funcs cb_;
};

// Numbers that name output pieces start afresh with every job, so that two
// conversions in one process give the same output.
void ResetJobCounters()
{
    ImageBlock::imagecount = 0;
    Chapter::totalid = 0;
    Chapter::ncxtotalid = 0;
    Block::ResetCreationOrder();
    ResetTextCreationOrder();
    ResetWord07Counters();
}

void MakeFolder(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::create_directories(utf8::Path(path), ec);
}

void MakeWorkFolders()
{
    MakeFolder(GlobalEnum::tmppath + L"Files");
    MakeFolder(GlobalEnum::tmppath + L"ImageFiles");
}

void EmptyWorkFolders()
{
    for (const wchar_t* sub : {L"Files", L"ImageFiles"}) {
        if (PathExists(GlobalEnum::tmppath + sub))
            DeleteFiles(GlobalEnum::tmppath + sub + L"/*", false);
    }
}

// The source's file name without folder and extension.
std::wstring BaseName(const std::wstring& source)
{
    const std::size_t slash = source.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? source : source.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

std::wstring WithoutTrailingSlash(std::wstring s)
{
    if (!s.empty() && s.back() == L'/')
        s.pop_back();
    return s;
}

// Whether the item's selection names at least one page of the document.
bool SelectsAnyPage(const Basedata_w& item, int count)
{
    if (count <= 0)
        return false;
    if (item.pages.empty())
        return true;
    for (int p : item.pages) {
        if (p >= 0 && p < count)
            return true;
    }
    return false;
}

// Recognition and the walk of the pages share an item's progress from 30
// to 80: the recognised pages move it to 55, the walked pages on to 80.
constexpr int kRecognitionFrom = 30;
constexpr int kRecognitionTo = 55;
constexpr int kPagesTo = 80;

// Recognises the parser's listed pages, item `i`'s progress moving with
// them; the book's page walk then reports the rest of the span.
void Recognise(Book& book, Parser& parser, const Reporter& report, int i)
{
    parser.OcrPrecessor([&report, i](int done, int total) {
        report.percent(i, kRecognitionFrom + (kRecognitionTo - kRecognitionFrom) * done / total);
    });
    book.SetPageProgressSpan(kRecognitionTo, kPagesTo);
}

// Runs recognition where the item asks for it, then parses the selected
// pages into the book. False when cancelled.
bool ParseSelection(Book& book, Parser& parser, Basedata_w& item, const Reporter& report, int i)
{
    if (item.pages.empty() && item.first == 0 && item.last == 0) {
        if (item.enableOCR && item.type == 3) {
            const int count = parser.GetPageCount();
            for (int p = 0; p < count; ++p)
                parser.AddRecognitionPage(p);
            Recognise(book, parser, report, i);
        }
        return book.parse();
    }
    if (!item.pages.empty()) {
        if (item.enableOCR) {
            parser.SetRecognitionPages(item.pages);
            Recognise(book, parser, report, i);
        }
        return book.parse(item.pages);
    }
    if (item.enableOCR) {
        const int count = parser.GetPageCount();
        if (item.last > count - 1)
            item.last = count - 1;
        if (item.first > item.last)
            item.first = 0;
        for (int p = item.first; p <= item.last; ++p)
            parser.AddRecognitionPage(p);
        Recognise(book, parser, report, i);
    }
    return book.parse(item.first, item.last);
}

// Removes an output the job wrote: a file, or a folder with its content.
void RemoveOutput(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove_all(utf8::Path(path), ec);
}

// Loads the item's PDF; false when it cannot be opened.
bool LoadSource(Parser& parser, const Basedata_w& item)
{
    try {
        parser.Load(item.source, false, item.password.c_str());
        if (item.enableOCR)
            parser.ClearRecognitionPages();
    } catch (...) {
        return false;
    }
    Parser::CopyPDF(item.source);
    return true;
}

// Starts a job: its numbers afresh, its temporary folder and the parsers'
// picture folder in it.
void StartJob(const std::wstring& tmpDir)
{
    ResetJobCounters();
    GlobalEnum::tmppath = tmpDir;
    MakeFolder(GlobalEnum::tmppath + L"Files");
}

// A parser that writes its pictures into the job's folder and asks the
// job's callbacks.
std::unique_ptr<Parser> MakeParser(void* ctx, const callback_funcs& cb)
{
    auto parser = std::make_unique<Parser>();
    parser->SetImageDir(GlobalEnum::tmppath + L"Files");
    parser->SetCallbacks(cb.progress, cb.cancel, ctx);
    return parser;
}

enum class ItemEnd { Next, StopJob };

// One item of convert(): from state 1 to state 2 or 3.
ItemEnd ConvertItem(Parser& parser, Basedata_w& item, int i, void* ctx,
                    const callback_funcs& cb, const Reporter& report)
{
    MakeWorkFolders();
    report.state(i, ITEM_STARTED);
    const unsigned long writesFailed = write_failures::Count();
    GlobalEnum::exepath = item.exePath;
    parser.SetRecognitionSwitch(item.enableOCR && item.type == 3);
    parser.SetRecognitionOption(item.ocrMode);
    const std::wstring base = BaseName(item.source);
    report.percent(i, 5);

    auto fail = [&] {
        EmptyWorkFolders();
        report.state(i, ITEM_FAILED);
        return ItemEnd::Next;
    };
    if (WithoutTrailingSlash(item.dest).empty())
        return fail();   // no output folder: nothing may land at the root
    if (!LoadSource(parser, item))
        return fail();
    report.percent(i, 25);
    if (!SelectsAnyPage(item, parser.GetPageCount()))
        return fail();

    if (item.type == 4) {
        const float scale = item.imgHighRes == 1 ? 2.0f : 1.0f;
        const PageImageExport exported =
            exportPageImages(&parser, base, item, cb, ctx, i, scale, 0, false, {});
        if (exported.status == ExportStatus::Cancelled) {
            EmptyWorkFolders();
            report.state(i, ITEM_FAILED);
            return ItemEnd::StopJob;
        }
        if (exported.status == ExportStatus::Failed)
            return fail();
        item.result = exported.path;
        EmptyWorkFolders();
        report.percent(i, 100);
        report.state(i, ITEM_DONE);
        return ItemEnd::Next;
    }

    BookOptions options;
    std::unique_ptr<IWriter> writer = MakeWriter(item, GlobalEnum::tmppath, options);
    if (!writer)
        return fail();   // this build has no writer for the type
    Book book(options.ignoreImages, options.pageAsImage, options.ignoreTables,
              options.keepObjectOrder, i, ctx, cb, options.drawGraphics);
    book.ChangeBook(&parser);
    book.setWriter(writer.release());
    // The pages are analysed as the writer walks them, and let go once
    // written.
    book.SetStreaming(true);
    report.percent(i, 30);

    auto cancelled = [&] {
        EmptyWorkFolders();
        report.state(i, ITEM_FAILED);
        return ItemEnd::StopJob;
    };
    if (!ParseSelection(book, parser, item, report, i))
        return cancelled();
    const std::wstring result = book.write(WithoutTrailingSlash(item.dest), L"/" + base);
    if (book.WasCancelled())
        return cancelled();
    if (result.empty())
        return fail();   // the writer wrote nothing usable
    if (write_failures::Count() != writesFailed) {
        // A picture or work file the output needed could not be written:
        // what was written lacks it.
        RemoveOutput(result);
        return fail();
    }
    report.percent(i, 80);
    item.result = result;
    EmptyWorkFolders();
    report.percent(i, 100);
    report.state(i, ITEM_DONE);
    return ItemEnd::Next;
}

// ---- the steps of mergeall --------------------------------------------------

// What a merge gathers while it lists its items. Each item's document is
// read by a parser of its own, kept open until the merged file is written:
// the book lists the pages of every item, and they are analysed while the
// writer walks them and let go behind it, so that the merge holds a few
// pages at a time like a single document. The parsers come before the
// book, which reads them, so that the book goes first.
struct MergeJob {
    MergeJob(void* c, const callback_funcs& callbacks, const std::wstring& n)
        : ctx(c), cb(callbacks), report(c, callbacks), name(n)
    {
    }

    void* ctx;
    const callback_funcs& cb;
    const Reporter report;
    const std::wstring& name;       // of the merged output
    bool recognition = false;       // as the first item asks
    int recognitionMode = 0;
    std::vector<std::unique_ptr<Parser>> parsers;
    std::unique_ptr<Book> book;     // null for pictures or no writer
    std::vector<std::size_t> merged; // items whose pages are in the book, one per document
    std::wstring pictureFolder;     // the merged picture folder, once made
    int pageOffset = 0;             // pages of the items exported as pictures before
};

// The merge's book, with the writer and the options of the first item;
// null for pictures (type 4) or a type this build has no writer for.
std::unique_ptr<Book> MergeBook(Basedata_w& first, void* ctx, const callback_funcs& callbacks)
{
    if (first.type == 4)
        return nullptr;
    BookOptions options;
    std::unique_ptr<IWriter> writer = MakeWriter(first, GlobalEnum::tmppath, options);
    if (!writer)
        return nullptr;
    auto book = std::make_unique<Book>(options.ignoreImages, options.pageAsImage,
                                       options.ignoreTables, options.keepObjectOrder, 0, ctx,
                                       callbacks, options.drawGraphics);
    book->setWriter(writer.release());
    book->SetStreaming(true);
    // A document that fails part way through the walk leaves
    // the book, and the others are written again from the
    // start: numbers and work files as the first walk found them.
    book->SetRewrite([&first]() -> IWriter* {
        ResetJobCounters();
        // Emptying takes the work folders away; the walk again
        // writes its pictures and pages into them.
        EmptyWorkFolders();
        MakeWorkFolders();
        BookOptions again;
        return MakeWriter(first, GlobalEnum::tmppath, again).release();
    });
    return book;
}

enum class ItemListed { Next, Cancelled };

// The pages of item `i` exported as pictures into the merged picture
// folder (type 4); its state ends here.
void ExportMergedPictures(MergeJob& job, Parser& parser, Basedata_w& item, int i, int count)
{
    const float scale = item.imgHighRes == 1 ? 2.0f : 1.0f;
    const PageImageExport exported = exportPageImages(&parser, job.name, item, job.cb, job.ctx, i,
                                                      scale, job.pageOffset, true,
                                                      job.pictureFolder);
    job.pageOffset += count;
    if (exported.status != ExportStatus::Done) {
        job.report.state(i, ITEM_FAILED);
        return;
    }
    if (job.pictureFolder.empty())
        job.pictureFolder = exported.path;
    item.result = exported.path;
    job.report.percent(i, 100);
    job.report.state(i, ITEM_DONE);
}

// Loads item `n` and lists its selected pages in the book (or exports
// them as pictures). An item that cannot be read fails by itself; a
// listing that is stopped ends the job.
ItemListed ListMergedItem(MergeJob& job, Basedata_w& item, std::size_t n)
{
    const int i = static_cast<int>(n);
    const Reporter& report = job.report;
    report.state(i, ITEM_STARTED);
    if (job.book)
        job.book->Setnum(i);
    report.percent(i, 5);
    try {
        std::unique_ptr<Parser> parser = MakeParser(job.ctx, job.cb);
        parser->SetRecognitionSwitch(job.recognition);
        parser->SetRecognitionOption(job.recognitionMode);
        if (!LoadSource(*parser, item)) {
            report.state(i, ITEM_FAILED);
            return ItemListed::Next;
        }
        const int count = parser->GetPageCount();
        if (!SelectsAnyPage(item, count) || WithoutTrailingSlash(item.dest).empty()) {
            report.state(i, ITEM_FAILED);
            return ItemListed::Next;
        }
        if (item.type == 4) {
            ExportMergedPictures(job, *parser, item, i, count);
            return ItemListed::Next;
        }
        if (!job.book) {
            report.state(i, ITEM_FAILED);
            return ItemListed::Next;
        }
        report.percent(i, 30);
        job.book->ChangeBook(parser.get());
        const bool listed = ParseSelection(*job.book, *parser, item, report, i);
        if (listed) {
            job.merged.push_back(n);
            job.parsers.push_back(std::move(parser));
        }
        // The listing asks no question of its own: a request to stop
        // ends the job here, before the next item starts.
        if (!listed || (job.cb.cancel && job.cb.cancel(job.ctx))) {
            job.book.reset();
            report.state(i, ITEM_FAILED);
            if (listed)
                job.merged.pop_back();
            return ItemListed::Cancelled;
        }
    } catch (...) {
        // The item's parser is gone: the book must not read it.
        if (job.book)
            job.book->ChangeBook(nullptr);
        report.state(i, ITEM_FAILED);
    }
    return ItemListed::Next;
}

// The merged file as the book's walk left it.
struct MergedFile {
    std::wstring result;              // its path; empty when none was written
    std::vector<int> failedDocuments; // documents whose pages could not be analysed
    bool walked = false;              // every page was handed to the writer

    bool Failed(std::size_t document) const
    {
        return std::find(failedDocuments.begin(), failedDocuments.end(),
                         static_cast<int>(document)) != failedDocuments.end();
    }
};

// Writes the pages the book lists into the first item's output folder.
MergedFile WriteMerged(MergeJob& job, const Basedata_w& first, unsigned long writesFailed)
{
    MergedFile file;
    if (!job.book || job.merged.empty())
        return file;
    const std::wstring dir = WithoutTrailingSlash(first.dest);
    try {
        if (!dir.empty())
            file.result = job.book->write(dir, L"/" + job.name);
    } catch (...) {
        file.result.clear();
    }
    // A picture or work file the merged output needed could not be
    // written: what was written lacks it.
    if (!file.result.empty() && write_failures::Count() != writesFailed) {
        RemoveOutput(file.result);
        file.result.clear();
    }
    file.walked = !job.book->WasCancelled();
    file.failedDocuments = job.book->FailedDocuments();
    return file;
}

// The items whose pages went into the book end done when the file is
// written and failed when it is not (or the job was cancelled before);
// an item whose pages could not be analysed left the merged file and
// fails. Every page walked, each item's progress ends first.
void EndMergedItems(const MergeJob& job, const MergedFile& file, std::vector<Basedata_w>& items)
{
    for (std::size_t document = 0; document < job.merged.size() && file.walked; ++document) {
        if (!file.Failed(document))
            job.report.percent(static_cast<int>(job.merged[document]), 100);
    }
    for (std::size_t document = 0; document < job.merged.size(); ++document) {
        const int i = static_cast<int>(job.merged[document]);
        const bool done = !file.result.empty() && !file.Failed(document);
        if (done)
            items[job.merged[document]].result = file.result;
        job.report.state(i, done ? ITEM_DONE : ITEM_FAILED);
    }
}

} // namespace

void convert(std::vector<Basedata_w>& items, const std::wstring& tmpDir, void* ctx,
             const callback_funcs& callbacks)
{
    const Reporter report(ctx, callbacks);
    StartJob(tmpDir);
    std::unique_ptr<Parser> parser = MakeParser(ctx, callbacks);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const int i = static_cast<int>(n);
        RezovirorInitialize();
        ItemEnd end = ItemEnd::Next;
        try {
            end = ConvertItem(*parser, items[n], i, ctx, callbacks, report);
        } catch (...) {
            // Anything unexpected fails this item only.
            EmptyWorkFolders();
            report.state(i, ITEM_FAILED);
        }
        RezovirorRelease();
        if (end == ItemEnd::StopJob)
            break;
    }
    // Page pictures rendered on this thread keep a MuPDF context and the
    // last document open: not beyond the job.
    Parser::ReleaseRenderState();
}

void mergeall(std::vector<Basedata_w>& items, const std::wstring& tmpDir, void* ctx,
              const callback_funcs& callbacks, std::wstring& name)
{
    MergeJob job(ctx, callbacks, name);
    StartJob(tmpDir);
    RezovirorInitialize();
    MakeWorkFolders();
    const unsigned long writesFailed = write_failures::Count();

    // The writer, the options and recognition come from the first item.
    if (!items.empty()) {
        Basedata_w& first = items.front();
        GlobalEnum::exepath = first.exePath;
        job.recognition = first.enableOCR && first.type == 3;
        job.recognitionMode = first.ocrMode;
        job.book = MergeBook(first, ctx, callbacks);
    }
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (ListMergedItem(job, items[n], n) == ItemListed::Cancelled)
            break;
    }
    // The pages of every item that loaded are written, also when a later
    // item failed.
    if (!items.empty()) {
        const MergedFile file = WriteMerged(job, items.front(), writesFailed);
        EndMergedItems(job, file, items);
    }
    job.book.reset();
    job.parsers.clear();
    EmptyWorkFolders();
    RezovirorRelease();
    Parser::ReleaseRenderState();
}
