/*
 * Implements MergerTool: the setters record paper size, pages per sheet, direction, output path,
 * passwords and the source list, and StartMerge does all the work in one call. StartMerge first
 * opens every source through a MergeSourceCache bound to the output document and turns each one
 * into a Placement of pages or pictures. It then feeds those placements to a SheetLayout, encrypts
 * and writes the output. Progress percentages and cancel checks go through the stored callbacks
 * throughout. Faults found along the way are gathered per source in problems_ and skipped_, which
 * each StartMerge clears first; GetSelectPage and GetPdfInfo are static and need no configured
 * tool.
 */
#include "app/filetools/mergertool.h"

#include "app/filetools/mergesources.h"
#include "app/filetools/pdflib.h"
#include "app/filetools/pdfsource.h"
#include "app/filetools/sheetlayout.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <new>

using namespace PoDoFo;

namespace {

// Sheet sizes of the paper codes, in points.
struct Paper {
    int width;
    int height;
};
// Indexed by SetLayout's paper code, so the order of the rows is the code: code 0 gives 420 by 595
// points, code 1 gives 595 by 842.
constexpr Paper kPapers[] = {
    {420, 595},  // A5
    {595, 842},  // A4
    {842, 1190}, // A3
    {612, 790},  // Letter
    {612, 1009}, // Legal
    {575, 360},  // Junior Legal
    {1224, 790}, // Ledger
    {790, 1224}, // Tabloid
};

// The leading decimal number of `s`, saturated far above any page count so
// that a run of digits cannot overflow.
long long LeadingNumber(const std::string& s, std::size_t from = 0)
{
    // Once v reaches 10^9, further digits are read but ignored, so "12345678901234" stops at
    // 1234567890 and never wraps. "12a" gives 12, and a string that does not start with a digit
    // gives 0.
    long long v = 0;
    for (std::size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v < 1000000000LL ? v * 10 + (s[i] - '0') : v;
    return v;
}

std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t");
    const std::size_t b = s.find_last_not_of(" \t");
    // A string of only spaces and tabs gives an empty string, which the callers' empty checks then
    // catch.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One source ready to be placed: what the cache opened, and the 0-based
// pages to take.
struct Placement {
    // Progress row: StartMerge's index, or in per-source mode the source's index - 1.
    int row;
    int index;                 // the caller's number of the source
    const std::wstring* path;  // of the source
    // Points into the cache entry, which holds the opened document or pictures.
    const filetools::MergeSourceCache::Source* source;
    std::vector<int> pages;
};

} // namespace

MergerTool::MergerTool() = default;

void MergerTool::SetCallBack(void* user, MergeProgressCallback progress, MergeCancelCallback cancel)
{
    user_ = user;
    progress_ = progress;
    cancel_ = cancel;
}

bool MergerTool::SetLayout(int paper, int nup, int dir)
{
    if (paper >= 0 && paper < static_cast<int>(std::size(kPapers))) {
        sheetWidth_ = kPapers[paper].width;
        sheetHeight_ = kPapers[paper].height;
    } else {
        sheetWidth_ = sheetHeight_ = -1;
    }
    // The cast turns negative values into large unsigned ones, so one comparison rejects both -1
    // and 3.
    const bool nupOk = static_cast<unsigned>(nup) <= 2;
    if (nupOk)
        nup_ = nup;
    dir_ = dir >= 0 && dir <= 2 ? dir : 0;
    return nupOk;
}

bool MergerTool::SetLayout(int width, int height, int nup, int dir)
{
    bool ok = true;
    if (width < 1 || height < 1) {
        sheetWidth_ = sheetHeight_ = -1;
        ok = false;
    } else {
        sheetWidth_ = width;
        sheetHeight_ = height;
    }
    if (static_cast<unsigned>(nup) <= 2)
        nup_ = nup;
    else
        ok = false;
    dir_ = dir >= 0 && dir <= 2 ? dir : 0;
    return ok;
}

void MergerTool::SetOutPDFPath(const wchar_t* path)
{
    // A null path leaves the output path empty, which makes StartMerge give false before any work.
    outputPath_ = path ? path : L"";
}

void MergerTool::SetProcessPath(const wchar_t* path)
{
    processPath_ = path ? path : L"";
}

bool MergerTool::AppendMergeSrc(int index, const wchar_t* path, int pageCount, const char* pageSel,
                                const char* password)
{
    if (index < 0 || !path)
        return false;
    // pageCount is stored, but StartMerge counts pages from the loaded document instead.
    Source s{index, path, pageCount, std::nullopt, std::nullopt};
    if (pageSel)
        s.selection = pageSel;
    // An empty password is stored as none, so the cache is asked with null.
    if (password && *password)
        s.password = password;
    sources_.push_back(std::move(s));
    return true;
}

void MergerTool::ClearMergeData()
{
    sources_.clear();
}

void MergerTool::SetOpenPwd(const char* password)
{
    if (password && *password) {
        openPwdSet_ = true;
        openPwd_ = password;
    } else {
        openPwdSet_ = false;
    }
}

void MergerTool::SetPemissionPwd(const char* password, bool allowEdit, bool allowCopy,
                                 bool allowPrint)
{
    if (password && *password) {
        permissionPwdSet_ = true;
        permissionPwd_ = password;
    } else if (openPwdSet_) {
        permissionPwdSet_ = true;
        permissionPwd_ = openPwd_;
    } else {
        permissionPwdSet_ = false;
    }
    if (!permissionPwdSet_)
        return;
    // The flags are only ever OR-ed into permissions_ here, never removed.
    if (allowEdit)
        permissions_ |= PERMIT_EDIT;
    if (allowCopy)
        permissions_ |= PERMIT_COPY;
    if (allowPrint)
        permissions_ |= PERMIT_PRINT;
}

void MergerTool::NotifyProcess(int index, int percent)
{
    if (user_ && progress_)
        progress_(user_, index, WM_PROGRESS_PERCENT, percent);
}

bool MergerTool::TestCancel()
{
    // Without a user context the cancel callback is never asked, so the merge cannot be cancelled.
    return user_ && cancel_ && cancel_(user_);
}

int MergerTool::GetPdfInfo(const wchar_t* path)
{
    if (!path)
        return -1;
    // The document is loaded with no password, and any PdfError gives -1.
    try {
        filetools::PdfSource source;
        source.Load(path, nullptr);
        return static_cast<int>(source.Pages().size());
    } catch (const PdfError&) {
        return -1;
    }
}

bool MergerTool::GetSelectPage(const char* sel, std::vector<int>& out, int count)
{
    out.clear();
    if (!sel)
        return false;
    const std::string text = sel;
    // The words must match exactly. With count 5, "Odd" gives 1, 3, 5 and "Even" gives 2, 4; count
    // 0 gives nothing but still returns true.
    if (text == "Odd" || text == "Even") {
        for (int p = text == "Odd" ? 1 : 2; p <= count; p += 2)
            out.push_back(p);
        return true;
    }
    bool ok = true;
    std::size_t start = 0;
    // The test is <= so that the part after the last comma, even an empty one, is visited; start
    // then moves past the end and stops the loop. An empty text visits one empty part and gives
    // true with nothing added.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string token = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (token.empty())
            continue;
        const std::size_t dash = token.find('-');
        // A lone number outside 1..count is dropped without making the result false. A part with
        // no leading digit reads as 0 and is dropped too.
        if (dash == std::string::npos) {
            const long long n = LeadingNumber(token);
            if (n >= 1 && n <= count)
                out.push_back(static_cast<int>(n));
        } else if (dash == 0 || dash == token.size() - 1) {
            ok = false;
        } else {
            const long long a = LeadingNumber(Trimmed(token.substr(0, dash)));
            long long b = LeadingNumber(Trimmed(token.substr(dash + 1)));
            // With count 5, "3-9" gives 3, 4, 5. For "7-9" the end is lowered to 5, below its
            // start, so it counts as reversed.
            if (b > count)
                b = count;
            if (b < a) {
                ok = false;
                continue;
            }
            // A start of 0 is raised to 1, so "0-2" gives 1, 2.
            for (long long p = a < 1 ? 1 : a; p <= b; ++p)
                out.push_back(static_cast<int>(p));
        }
    }
    return ok;
}

filetools::SourceProblem MergerTool::ProblemOf(int index) const
{
    // Linear search. A source with no noted problem gives a default-constructed SourceProblem.
    for (const auto& [source, problem] : problems_)
        if (source == index)
            return problem;
    return {};
}

void MergerTool::NoteProblem(int index, filetools::SourceProblem problem)
{
    if (ProblemOf(index).fault != filetools::SourceFault::None)
        return; // the first problem of a source is the one told
    problems_.emplace_back(index, std::move(problem));
    // Inserting at the upper bound keeps skipped_ ascending, and the early return above keeps a
    // second problem of the same source out.
    skipped_.insert(std::upper_bound(skipped_.begin(), skipped_.end(), index), index);
}

bool MergerTool::StartMerge(int index)
{
    filetools::SetUpPdfLibrary();
    // Results of a previous run are cleared first, so SkippedSources and ProblemOf describe only
    // this call.
    skipped_.clear();
    problems_.clear();
    if (TestCancel() || outputPath_.empty())
        return false;
    // -1 selects per-source reporting. In that mode no 5, 95 or 97 is sent, only each source's
    // rising percentages and a final 100.
    const bool perSource = index == -1;
    if (!perSource)
        NotifyProcess(index, 5);
    try {
        PdfMemDocument output;
        // output is declared before the cache, so it outlives the cache that creates picture
        // objects in it. The cancel check is passed on to the PDF loading.
        filetools::MergeSourceCache cache(output, [this] { return TestCancel(); });

        // Every source is opened once here, so that the pages to take come
        // from the loaded document, not from the page count the caller
        // guessed; sources that cannot be read, and empty selections, drop
        // out.
        std::vector<Placement> placements;
        int units = 0;
        for (const Source& s : sources_) {
            if (TestCancel())
                return false;
            // The cache opens each path once. A path listed twice shares one entry, and the
            // password of its first listing decides the result.
            const auto& source = cache.Get(s.path, s.password ? s.password->c_str() : nullptr);
            if (!source.loaded) {
                NoteProblem(s.index, source.problem);
                continue;
            }
            // &s.path points into sources_, which this call does not change.
            Placement p{perSource ? s.index - 1 : index, s.index, &s.path, &source, {}};
            if (source.type == filetools::SOURCE_PDF) {
                const int count = static_cast<int>(source.pdf->Pages().size());
                if (const int lost = source.pdf->EntriesLeftOut(); lost > 0) {
                    // Its pages go in; the row still says what is missing.
                    filetools::SourceProblem missing{
                        filetools::SourceFault::Damaged,
                        filetools::ProblemDetail(s.path, "page-tree entries that are no readable page: " +
                                                             std::to_string(lost))};
                    PdfError::LogMessage(eLogSeverity_Warning, "Pages left out: %s\n", missing.detail.c_str());
                    NoteProblem(s.index, std::move(missing));
                }
                // With no selection, every page goes in, numbered from 0. A source loaded with
                // zero pages is noted as having no page and then drops out at the empty check
                // below.
                if (!s.selection) {
                    for (int i = 0; i < count; ++i)
                        p.pages.push_back(i);
                    if (count == 0) {
                        filetools::SourceProblem none{filetools::SourceFault::Damaged,
                                                      filetools::ProblemDetail(s.path, filetools::kNoPage)};
                        PdfError::LogMessage(eLogSeverity_Warning, "Source skipped: %s\n", none.detail.c_str());
                        NoteProblem(s.index, std::move(none));
                    }
                } else {
                    // The return value is ignored, so a selection with bad parts still places its
                    // good parts. GetSelectPage numbers pages from 1 and the page tree from 0,
                    // hence the decrement.
                    GetSelectPage(s.selection->c_str(), p.pages, count);
                    for (int& page : p.pages)
                        --page;
                }
                if (p.pages.empty())
                    continue;
                // units counts the pages and pictures of all sources; it is the divisor of the
                // shared progress scale.
                units += static_cast<int>(p.pages.size());
            } else {
                units += static_cast<int>(source.images.size());
            }
            placements.push_back(std::move(p));
        }
        if (TestCancel())
            return false;
        // Every source either failed or selected nothing, so no layout is made and no file is
        // written.
        if (units == 0) {
            PdfError::LogMessage(eLogSeverity_Warning, "Nothing to merge: no page of any source.\n");
            return false;
        }

        filetools::SheetLayout layout(output, nup_, sheetWidth_, sheetHeight_, dir_);
        // The 90 points between 5 and 95 are shared by all units. With 3 units, the reports are
        // 35, 65, 95. The cast truncates, so 4 units report 27, 50, 72, 95.
        double step = 90.0 / units;
        double running = 5;
        for (const Placement& p : placements) {
            const bool image = p.source->type == filetools::SOURCE_IMAGE;
            // Per source, the scale restarts at 5, and the 90 points are shared by that source's
            // own units only.
            if (perSource) {
                running = 5;
                step = 90.0 / static_cast<double>(image ? p.source->images.size() : p.pages.size());
            }
            if (image) {
                for (PdfImage* picture : p.source->images) {
                    if (TestCancel())
                        return false;
                    layout.PlaceImage(picture, p.source->turn);
                    running += step;
                    NotifyProcess(p.row, static_cast<int>(running));
                }
                continue;
            }
            for (int page : p.pages) {
                if (TestCancel())
                    return false;
                // The try sits inside the loop, so an unreadable page costs only that page;
                // progress still advances for it.
                try {
                    layout.PlacePage(*p.source->pdf, p.source->pdf->Pages()[page]);
                } catch (const PdfError& e) {
                    // A page that cannot be read is left out and its source
                    // reported; the rest goes on.
                    filetools::SourceProblem lost{
                        filetools::SourceFault::Damaged,
                        filetools::ProblemDetail(*p.path, "page " + std::to_string(page + 1) + " cannot be read" +
                                                              filetools::ErrorWords(e))};
                    PdfError::LogMessage(eLogSeverity_Warning, "Page skipped: %s\n", lost.detail.c_str());
                    NoteProblem(p.index, std::move(lost));
                }
                running += step;
                NotifyProcess(p.row, static_cast<int>(running));
            }
        }
        layout.Finish();
        // This can be 0 even when units were counted, if every page threw above.
        if (layout.Sheets() == 0) {
            PdfError::LogMessage(eLogSeverity_Warning, "Nothing to merge: no page could be read.\n");
            return false;
        }

        if (!perSource)
            NotifyProcess(index, 95);
        if (TestCancel())
            return false;
        // Only what the placed pages use was copied from the sources: there
        // are no unused objects to collect.
        if (!perSource)
            NotifyProcess(index, 97);

        // The unique_ptr owns the encryption object for the write. With neither password set it
        // stays null, and null is handed to WriteDocument.
        std::unique_ptr<PdfEncrypt> encryption;
        if (openPwdSet_ || permissionPwdSet_)
            encryption.reset(PdfEncrypt::CreatePdfEncrypt(
                openPwdSet_ ? openPwd_ : std::string(), permissionPwd_, permissions_,
                PdfEncrypt::ePdfEncryptAlgorithm_RC4V1, PdfEncrypt::ePdfKeyLength_40));
        if (TestCancel())
            return false;
        // The output opens with its outline panel shown.
        output.SetPageMode(ePdfPageModeUseBookmarks);
        filetools::WriteDocument(output, outputPath_, encryption.get());

        if (!perSource) {
            NotifyProcess(index, 100);
        } else {
            // Per-source mode ends with 100 for each placed source's row; sources that dropped out
            // get none.
            for (const Placement& p : placements)
                NotifyProcess(p.row, 100);
        }
        return true;
    } catch (const PdfError& e) {
        e.PrintErrorMsg();
        return false;
    } catch (const std::bad_alloc&) {
        PdfError::LogMessage(eLogSeverity_Error, "Out of memory while merging.\n");
        return false;
    }
}
