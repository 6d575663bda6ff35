// Pages analysed on several threads give the same output as on one: every
// output type of every PDF of the corpus, converted both ways and compared
// byte for byte; and HTML pages staged on the analysing threads are those
// the writer's walk stages.
#include "engine/layout/book.h"
#include "engine/layout/entry.h"
#include "engine/layout/globalenum.h"
#include "engine/layout/page.h"
#include "engine/layout/pagepipeline.h"
#include "engine/writers/html/htmlwriter.h"

#include "engine/layout/tests/jobfixture.h"
#include "tests/support/corpusfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using jobtest::Item;
using testutil::Quote;
using testutil::TempDir;

// Every file below `dir` by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = testutil::ReadFile(e.path());
    }
    return files;
}

// What a conversion wrote: a folder as its files; a zip package as its
// entries, unpacked (the archive stamps the time of writing); a text file as
// it is. An EPUB names itself by a fresh random id, which is set aside.
std::map<std::string, std::string> Written(const fs::path& result, const fs::path& scratch)
{
    if (fs::is_directory(result))
        return Tree(result);
    const std::string ext = result.extension().string();
    if (ext != ".epub" && ext != ".docx")
        return {{result.filename().string(), testutil::ReadFile(result)}};
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    int status = -1;
    testutil::Run("unzip -q -o " + Quote(result.string()) + " -d " + Quote(scratch.string()),
                  &status);
    EXPECT_EQ(status, 0) << result;
    auto files = Tree(scratch);
    files["(entry order)"] = testutil::Run("unzip -Z1 " + Quote(result.string()));
    const std::regex uuid("urn:uuid:[0-9a-f-]+");
    for (auto& [name, bytes] : files)
        bytes = std::regex_replace(bytes, uuid, "urn:uuid:(id)");
    return files;
}

// Every file written the other way is there with the same bytes.
void ExpectSameFiles(const std::map<std::string, std::string>& expected,
                     const std::map<std::string, std::string>& written)
{
    ASSERT_EQ(expected.size(), written.size());
    for (auto a = expected.begin(), b = written.begin(); a != expected.end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first);
        EXPECT_TRUE(a->second == b->second) << a->first << " differs";
    }
}

// The HTML writer, counting the pages it staged on the analysing threads:
// the page's file is in the work folder once preparePage returns, before
// the walk has taken the page.
class CountingHtmlWriter : public HtmlWriter {
public:
    CountingHtmlWriter(std::atomic<int>* staged, fs::path files)
        : staged_(staged), files_(std::move(files))
    {
    }
    void preparePage(Page* page, std::size_t index) override
    {
        HtmlWriter::preparePage(page, index);
        if (fs::exists(files_ / ("htmlpage-" + std::to_string(index + 1) + ".html")))
            ++*staged_;
    }

private:
    std::atomic<int>* staged_;
    fs::path files_;
};

// The HTML writer with every page staged by its walk.
class WalkStagedHtmlWriter : public HtmlWriter {
public:
    void preparePage(Page*, std::size_t) override {}
};

class PageThreads : public ::testing::Test {
protected:
    void TearDown() override { PagePipeline::SetThreadLimit(0); }

    // Converts the PDF to the type with the given number of threads into a
    // fresh folder; the files written, or a note of the failed state. With
    // `recognise` the listed pages are recognised first.
    std::map<std::string, std::string> Convert(const fs::path& pdf, int type, int threads,
                                               const std::string& recognise = {})
    {
        PagePipeline::SetThreadLimit(threads);
        const fs::path dest = out.path() / (std::to_string(type) + "-" + std::to_string(threads));
        fs::remove_all(dest);
        fs::create_directories(dest);
        std::vector<Basedata_w> items{
            Item(type, pdf.string(), dest.string(), recognise.empty() ? "All" : recognise)};
        items[0].exePath = utf8::ToWide(TRANCEL_RESOURCES_DIR);
        items[0].enableOCR = !recognise.empty();
        items[0].ocrMode = 1;
        // With recognition the job's progress is slow, so that the workers
        // are up and take pages while the first is being written.
        callback_funcs callbacks;
        if (!recognise.empty()) {
            callbacks.progress = [](void*, int, unsigned message, int) {
                if (message == WM_PROGRESS_PERCENT)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
            };
        }
        convert(items, utf8::ToWide(tmp.str()), nullptr, callbacks);
        if (items[0].result.empty())
            return {{"(failed)", ""}};
        return Written(utf8::Path(items[0].result), out.path() / "unpacked");
    }

    // The PDFs as one HTML book with pictures, written by writers from
    // `make` through a streaming book on `threads` analysing threads, as a
    // merge job's book: each PDF that loads is one document of the book.
    // The analysis of the PDF at `failing` (none: -1) throws at its second
    // page, which leaves the document out: the book is walked again by a
    // fresh writer. The files written.
    std::map<std::string, std::string> WriteHtml(const std::vector<fs::path>& pdfs,
                                                 const std::function<IWriter*()>& make,
                                                 int threads, int failing = -1)
    {
        PagePipeline::SetThreadLimit(threads);
        const fs::path dest = out.path() / "html";
        fs::remove_all(dest);
        fs::create_directories(dest);
        for (const char* folder : {"Files", "ImageFiles"}) {
            fs::remove_all(tmp.path() / folder);
            fs::create_directories(tmp.path() / folder);
        }
        GlobalEnum::tmppath = utf8::ToWide(tmp.str());
        GlobalEnum::exepath = utf8::ToWide(TRANCEL_RESOURCES_DIR);
        struct Failure {
            int document;
            int pages = 0;
        } failure{failing};
        callback_funcs callbacks;
        callbacks.progress = [](void* ctx, int item, unsigned message, int) {
            auto* f = static_cast<Failure*>(ctx);
            if (message == WM_PROGRESS_PERCENT && item == f->document && ++f->pages == 2)
                throw std::runtime_error("page analysis failed");
        };
        RezovirorInitialize();
        std::wstring result;
        {
            std::vector<std::unique_ptr<Parser>> parsers;
            Book book(false, false, true, true, 0, &failure, callbacks, false);
            book.setWriter(make());
            book.SetStreaming(true);
            book.SetRewrite(make);
            for (std::size_t k = 0; k < pdfs.size(); ++k) {
                auto parser = std::make_unique<Parser>();
                parser->SetImageDir(utf8::ToWide(tmp.str() + "Files"));
                try {
                    parser->Load(utf8::ToWide(pdfs[k].string()), false, "");
                } catch (...) {
                    continue;
                }
                if (parser->GetPageCount() <= 0)
                    continue;
                book.ChangeBook(parser.get());
                book.Setnum(static_cast<int>(k));
                book.parse();
                parsers.push_back(std::move(parser));
            }
            result = book.write(utf8::ToWide(dest.string()), L"/book");
            EXPECT_EQ(book.FailedDocuments().size(), failing < 0 ? 0u : 1u);
        }
        RezovirorRelease();
        // Every page staged in the work folder was placed or deleted (the
        // pictures the parsers read stay until the job empties the folder).
        for (const auto& e : fs::directory_iterator(tmp.path() / "Files")) {
            if (e.path().filename().string().rfind("htmlpage-", 0) == 0)
                ADD_FAILURE() << "left behind: " << e.path();
        }
        if (result.empty())
            return {{"(failed)", ""}};
        return Tree(utf8::Path(result));
    }

    // The PDFs written as one HTML book by writers that stage pages where
    // they are analysed, on one thread and on many, are the files a writer
    // whose walk stages every page writes.
    void ExpectHtmlStagedAsWalked(const std::vector<fs::path>& pdfs, int failing = -1)
    {
        const fs::path work = tmp.path() / "Files";
        const auto walked = WriteHtml(pdfs, [] { return new WalkStagedHtmlWriter; }, 1, failing);
        const auto counting = [&] { return new CountingHtmlWriter(&staged, work); };
        for (int threads : {1, 6}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ExpectSameFiles(walked, WriteHtml(pdfs, counting, threads, failing));
        }
    }

    TempDir tmp;
    TempDir out;
    std::atomic<int> staged{0};
};

// Every output type of every corpus file is the same on one thread and on
// many; the encrypted and the damaged file fail in every type. One case a
// corpus file.
class PageThreadsCorpus : public PageThreads, public ::testing::WithParamInterface<fs::path> {};

TEST_P(PageThreadsCorpus, EveryOutputTypeIsTheSameOnOneAndOnManyThreads)
{
    const fs::path pdf = GetParam();
    if (pdf.empty())
        GTEST_SKIP() << "no corpus";
    // EPUB, HTML, text, page pictures (drawn by threads of their own, as
    // many as the page threads, at most four), Word 97-2003, Word 2007.
    for (int type : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const auto one = Convert(pdf, type, 1);
        ExpectSameFiles(one, Convert(pdf, type, 6));
        if (one.count("(failed)")) {
            EXPECT_TRUE(testutil::CorpusMayFail(pdf)) << "the item failed";
        }
    }
}

// The HTML writer stages each page's file on the thread that analysed the
// page where it can, and its walk stages the others: every PDF of the
// corpus alone, all of them merged into one book, and that book with a
// document whose analysis fails part way (the writer that staged pages
// ahead of the failure gives way to a fresh one), written on one thread and
// on many, are byte for byte what the writer writes when its walk stages
// every page, and no staged page is left behind.
TEST_P(PageThreadsCorpus, HtmlPagesStagedWhereTheyAreAnalysedAreThoseTheWalkStages)
{
    const fs::path pdf = GetParam();
    if (pdf.empty())
        GTEST_SKIP() << "no corpus";
    ExpectHtmlStagedAsWalked({pdf});
}

INSTANTIATE_TEST_SUITE_P(Corpus, PageThreadsCorpus, ::testing::ValuesIn(testutil::CorpusCases()),
                         testutil::CorpusCaseName);

TEST_F(PageThreads, HtmlPagesStagedWhereTheyAreAnalysedAreThoseTheWalkStagesInTheMergedCorpus)
{
    const std::vector<fs::path> files = testutil::CorpusPdfs(testutil::CorpusDir());
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    ExpectHtmlStagedAsWalked(files);
    // Pages analysed before the page frame was made are staged by the walk.
    EXPECT_GT(staged.load(), 0);
}

TEST_F(PageThreads, HtmlPagesStagedWhereTheyAreAnalysedAreThoseTheWalkStagesWhenTheLastDocumentFails)
{
    const std::vector<fs::path> files = testutil::CorpusPdfs(testutil::CorpusDir());
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    const auto fourPages = std::find_if(files.begin(), files.end(), [](const fs::path& pdf) {
        return pdf.filename().string().rfind("004-", 0) == 0;
    });
    ASSERT_NE(fourPages, files.end());
    // Last, so that the pages staged ahead of its failure are past the end
    // of the book walked again, whose pages take no name they had.
    std::vector<fs::path> failingLast;
    std::copy_if(files.begin(), files.end(), std::back_inserter(failingLast),
                 [&](const fs::path& pdf) { return pdf != *fourPages; });
    failingLast.push_back(*fourPages);
    ExpectHtmlStagedAsWalked(failingLast, static_cast<int>(failingLast.size()) - 1);
}

TEST_F(PageThreads, RecognisedPagesKeepTheirWordsOnManyThreads)
{
    // Recognised words live in the job's own parser: pages recognised for an
    // EPUB are analysed there, also when several threads are allowed.
    int status = -1;
    testutil::Run("/usr/bin/python3 " TRANCEL_SOURCE_DIR "/engine/layout/tests/textfixtures.py " +
                      Quote(tmp.str()) + " scanned 2>&1",
                  &status);
    ASSERT_EQ(status, 0);
    const std::string scanned = tmp.str() + "scanned.pdf";
    const std::string three = tmp.str() + "three-scans.pdf";
    testutil::Run("qpdf --empty --pages " + Quote(scanned) + " " + Quote(scanned) + " " +
                      Quote(scanned) + " -- " + Quote(three),
                  &status);
    ASSERT_EQ(status, 0);
    const auto one = Convert(three, 1, 1, "1-3");
    const auto many = Convert(three, 1, 6, "1-3");
    ASSERT_EQ(one.count("OEBPS/3.html"), 1u);
    for (const char* page : {"OEBPS/1.html", "OEBPS/2.html", "OEBPS/3.html"}) {
        SCOPED_TRACE(page);
        EXPECT_NE(one.at(page).find("brown"), std::string::npos);
        EXPECT_TRUE(many.count(page) && many.at(page) == one.at(page));
    }
}

TEST(PagePipelineTest, NoThreadRunsAheadOfTheConsumerWithMorePagesThanItsHand)
{
    // With a slow consumer, workers that ran ahead would each hold many
    // pages at once; with slow pages, so would a consumer that analyses
    // later pages while it waits. Every page arrives in its place, and a
    // thread starts a page only while fewer pages it made than it may hold
    // wait for the consumer to ask for them. With a slow consumer every
    // thread fills its hand: a job given more pages in hand uses them, and
    // a job of two threads holds more pages of text each than one of more
    // threads.
    Parser parser;
    parser.Load(utf8::ToWide(jobtest::Fixtures::get().path("ten")), false, "");
    ASSERT_EQ(parser.GetPageCount(), 10);
    constexpr std::size_t kCount = 48;
    struct Case {
        int threads;
        int hand;                                // pages in hand the job is given
        int held;                                // pages each thread may hold
        std::chrono::microseconds page, write;   // time to analyse, to write
    };
    using us = std::chrono::microseconds;
    constexpr int kText = PagePipeline::kPagesInHand;
    constexpr int kTwoThreads = PagePipeline::kTwoThreadPagesInHand;
    constexpr int kPictures = PagePipeline::kPicturePagesInHand;
    const Case cases[] = {
        {2, kText, kTwoThreads, us(200), us(2000)},
        {2, kText, kTwoThreads, us(3000), us(100)},
        {3, kText, kText, us(200), us(2000)},
        {8, kText, kText, us(200), us(2000)},
        {4, kText, kText, us(3000), us(100)},
        {8, kText, kText, us(3000), us(100)},
        {2, kPictures, kPictures, us(200), us(2000)},
        {8, kPictures, kPictures, us(200), us(2000)},
        {8, kPictures, kPictures, us(3000), us(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads given " + std::to_string(c.hand) +
                     " pages in hand, pages of " + std::to_string(c.page.count()) + " us");
        std::mutex mutex;
        std::size_t asked = 0;   // the page the consumer asks for or has
        std::map<std::thread::id, std::vector<std::size_t>> made;
        std::vector<std::string> early;
        long mostWaiting = 0;   // a thread's pages waiting when it started one
        // Every thread from the start, as with too few pages to repay them
        // the job would keep to the consumer.
        PagePipeline::SetThreadLimit(c.threads);
        {
            PagePipeline pipeline(&parser, kCount, c.threads, [&](Parser*, std::size_t k) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    std::vector<std::size_t>& mine = made[std::this_thread::get_id()];
                    const auto waiting = std::count_if(mine.begin(), mine.end(),
                                                       [&](std::size_t j) { return j > asked; });
                    mostWaiting = std::max<long>(mostWaiting, waiting);
                    if (waiting >= c.held)
                        early.push_back(std::to_string(k) + " while " + std::to_string(mine.back()));
                    mine.push_back(k);
                }
                std::this_thread::sleep_for(c.page);
                auto page = std::make_unique<Page>(nullptr);
                page->SetWidth(static_cast<double>(k));
                return page;
            }, c.hand);
            std::unique_ptr<Page> previous;
            for (std::size_t k = 0; k < kCount; ++k) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    asked = k;
                }
                std::unique_ptr<Page> page = pipeline.take(k);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->GetWidth(), static_cast<double>(k));
                std::this_thread::sleep_for(c.write);
                // As a writer does: the page before is let go once the
                // next is in hand.
                if (k > 0)
                    pipeline.giveBack(k - 1, std::move(previous));
                previous = std::move(page);
            }
            pipeline.giveBack(kCount - 1, std::move(previous));
        }
        PagePipeline::SetThreadLimit(0);
        EXPECT_TRUE(early.empty()) << early.size() << " pages started early, first: " << early.front();
        if (c.write > c.page) {
            EXPECT_EQ(mostWaiting, c.held - 1);
        }
        std::size_t pages = 0;
        for (const auto& [thread, list] : made)
            pages += list.size();
        EXPECT_EQ(pages, kCount);
    }
}

// The threads of this process, as the system lists them.
std::size_t ThreadsOfProcess()
{
    std::error_code ec;
    const std::filesystem::directory_iterator tasks("/proc/self/task", ec);
    return ec ? 0 : static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

TEST(PagePipelineTest, ThreadsStartAsTheConsumerWaitsWhileThePagesLeftRepayThem)
{
    // A worker starts with the pipeline only when the pages repay a
    // thread, and another only when the consumer would wait for a page and
    // enough pages are left for each thread: a short job keeps to one
    // thread, cheap pages that the consumer cannot keep up with to few,
    // and slow pages bring more, never more than the job may have. A
    // consumer that has later pages of its own to analyse is waiting for
    // a page all the same.
    Parser parser;
    parser.Load(utf8::ToWide(jobtest::Fixtures::get().path("ten")), false, "");
    ASSERT_EQ(parser.GetPageCount(), 10);
    constexpr std::size_t kPerThread = PagePipeline::kPagesPerThread;
    using us = std::chrono::microseconds;
    struct Case {
        const char* name;
        std::size_t count;
        us page, write;          // time to analyse, to write
        bool consumerToo;        // the consumer's pages take as long
        std::size_t least, most; // threads that made pages
    };
    const Case cases[] = {
        {"short job", kPerThread - 1, us(3000), us(0), false, 1, 1},
        // However the threads are scheduled, pages for three threads at most.
        {"cheap pages", 3 * kPerThread, us(50), us(500), false, 1, 3},
        {"slow pages", 6 * kPerThread, us(3000), us(1000), false, 3, 6},
        // Two threads keep pace with each other, each page ready when it is
        // asked for or soon after; the pages left repay five.
        {"slow pages on every thread", 6 * kPerThread, us(2000), us(0), true, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::map<std::thread::id, int> made;
        {
            PagePipeline pipeline(&parser, c.count, 8, [&](Parser* by, std::size_t k) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++made[std::this_thread::get_id()];
                }
                // Unless it is told otherwise, the consumer's own pages are
                // instant: between two writes it soon finds itself waiting
                // for the workers' pages whenever those are slow.
                if (by != &parser || c.consumerToo)
                    std::this_thread::sleep_for(c.page);
                auto page = std::make_unique<Page>(nullptr);
                page->SetWidth(static_cast<double>(k));
                return page;
            });
            for (std::size_t k = 0; k < c.count; ++k) {
                std::unique_ptr<Page> page = pipeline.take(k);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->GetWidth(), static_cast<double>(k));
                std::this_thread::sleep_for(c.write);
                pipeline.giveBack(k, std::move(page));
            }
        }
        EXPECT_GE(made.size(), c.least);
        EXPECT_LE(made.size(), c.most);
    }
}

TEST(PagePipelineTest, AWorkerStartsWithThePipelineOnceTheJobHasAThreadsPages)
{
    // Without a thread limit, a job of as many pages as repay a thread has
    // a worker from the start, which opens the file while the consumer
    // analyses the first pages and makes pages before the consumer asks for
    // any; a shorter job, or one of a single thread, keeps to the consumer.
    Parser parser;
    parser.Load(utf8::ToWide(jobtest::Fixtures::get().path("ten")), false, "");
    ASSERT_EQ(parser.GetPageCount(), 10);
    constexpr std::size_t kPerThread = PagePipeline::kPagesPerThread;
    // Pages that draw their figures repay a thread in an eighth as many.
    constexpr std::size_t kPerPictureThread = kPerThread / 8;
    constexpr int kText = PagePipeline::kPagesInHand;
    constexpr int kPictures = PagePipeline::kPicturePagesInHand;
    struct Case {
        std::size_t count;
        int threads;
        int hand;
        bool worker;   // whether one starts with the pipeline
    };
    const Case cases[] = {
        {kPerThread - 1, 8, kText, false},
        {kPerThread, 2, kText, true},
        {2 * kPerThread - 1, 8, kText, true},
        {kPerThread, 1, kText, false},
        {kPerPictureThread - 1, 8, kPictures, false},
        {kPerPictureThread, 2, kPictures, true},
    };
    const std::thread::id consumer = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " pages, " + std::to_string(c.threads) +
                     " threads holding " + std::to_string(c.hand));
        const std::size_t before = ThreadsOfProcess();
        ASSERT_GT(before, 0u);
        std::atomic<int> byWorkers{0};
        {
            PagePipeline pipeline(&parser, c.count, c.threads, [&](Parser*, std::size_t k) {
                if (std::this_thread::get_id() != consumer)
                    ++byWorkers;
                auto page = std::make_unique<Page>(nullptr);
                page->SetWidth(static_cast<double>(k));
                return page;
            }, c.hand);
            // A worker started with the pipeline has its thread by now.
            const std::size_t workers = ThreadsOfProcess() - before;
            EXPECT_EQ(workers, c.worker ? 1u : 0u);
            if (workers > 0) {
                // A loaded machine may take a while to schedule it.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (byWorkers.load() == 0 && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                EXPECT_GT(byWorkers.load(), 0);
            }
            for (std::size_t k = 0; k < c.count; ++k) {
                std::unique_ptr<Page> page = pipeline.take(k);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->GetWidth(), static_cast<double>(k));
                pipeline.giveBack(k, std::move(page));
            }
        }
        if (!c.worker)
            EXPECT_EQ(byWorkers.load(), 0);
    }
}

TEST(PagePipelineTest, WorkersStartOnlyWhileTheirMemoryIsAThirdOfTheProcess)
{
    // Figures of real jobs: a worker is expected to take what the
    // consumer's parser holds and its own pages. Cheap pages of a small
    // file bring a few workers, a parser holding large fonts and objects
    // none beyond the first; each case is the last worker that fits and
    // the one after it.
    constexpr std::size_t kMB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::size_t workers, held, resident;
        bool fits;
    };
    const Case cases[] = {
        {"generated manual, third worker", 2, kMB * 8 / 10, 18 * kMB, true},
        {"generated manual, fourth worker", 3, kMB * 8 / 10, 19 * kMB, false},
        {"Debian reference, first worker", 0, 3 * kMB, 16 * kMB, true},
        {"Debian reference, second worker", 1, 7 * kMB, 30 * kMB, false},
        {"nothing held, large process", 7, 0, 200 * kMB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PagePipeline::WorkersFitMemory(c.workers, c.held, c.resident), c.fits);
    }
}

TEST(PagePipelineTest, WorkersLeaveOnceTheirPagesAreDone)
{
    // Once every page is taken and handed back, the workers end while the
    // pipeline still lives: their parsers' memory does not wait for the
    // end of the job.
    Parser parser;
    parser.Load(utf8::ToWide(jobtest::Fixtures::get().path("ten")), false, "");
    ASSERT_EQ(parser.GetPageCount(), 10);
    const std::size_t before = ThreadsOfProcess();
    ASSERT_GT(before, 0u);
    constexpr int kThreads = 4;
    constexpr std::size_t kCount = 40;
    PagePipeline::SetThreadLimit(kThreads);
    {
        std::atomic<int> byWorkers{0};
        PagePipeline pipeline(&parser, kCount, kThreads, [&](Parser* by, std::size_t k) {
            if (by != &parser) {
                ++byWorkers;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            auto page = std::make_unique<Page>(nullptr);
            page->SetWidth(static_cast<double>(k));
            return page;
        });
        EXPECT_EQ(ThreadsOfProcess(), before + kThreads - 1);
        // The workers open the file before their first page, and the
        // consumer's own pages are instant: it waits until they have some
        // pages in hand, so that workers that made pages are seen leaving.
        // A loaded machine may take a while to schedule them.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (byWorkers.load() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_GT(byWorkers.load(), 0);
        for (std::size_t k = 0; k < kCount; ++k) {
            std::unique_ptr<Page> page = pipeline.take(k);
            ASSERT_NE(page, nullptr);
            pipeline.giveBack(k, std::move(page));
        }
        while (ThreadsOfProcess() > before && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_EQ(ThreadsOfProcess(), before);
    }
    PagePipeline::SetThreadLimit(0);
}

} // namespace
