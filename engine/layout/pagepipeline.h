// Page analysis on several threads. The pages of a list are analysed ahead
// by worker threads, each with a parser of its own on the same PDF, and are
// taken by one consumer in list order. Workers run at most a window of pages
// ahead of the consumer, so that the pages held at any time stay few
// whatever the length of the document. A page that no worker has started
// when the consumer asks for it is analysed by the consumer itself with the
// job's own parser; with one thread every page is. While it waits for a page
// a worker holds, the consumer analyses a later one nobody has started.
// Workers start one at a time: one with the pipeline if the job has the
// pages to repay it, then one more each time the consumer would stand idle
// waiting for a page, while enough pages are left to repay it and the
// memory of the workers stays a small share of the process's, up to the
// thread count (SetThreadLimit starts them all at once). Each opens the
// file and keeps its own parsed objects, so a short document or one whose
// pages are cheap runs on few threads. A worker leaves once all pages are
// claimed and its own are taken, and its memory goes back to the system
// then, not at the end of the job.
// Each thread's pages come from its own allocator pool, which keeps the
// memory of its busiest moment: every thread, the consumer included, holds
// few pages of its own at a time, so that no pool grows for the many pages
// one thread happened to be given.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Page;
class Parser;

class PagePipeline {
public:
    // Analyses list entry k with the given parser into a new page.
    using Analyse = std::function<std::unique_ptr<Page>(Parser* parser, std::size_t k)>;

    // Pages each thread may hold of its own: a worker, those it claimed that
    // are not taken yet and those handed back to it that it has not freed
    // yet; the consumer, those it analysed ahead while it waited. Two keep
    // every thread's allocator pool to about two page models besides its
    // parser, which on eight threads saves a tenth of a long text job's peak
    // memory, and keep the threads busy: with one each, threads waited to be
    // woken after every page and eight threads took a fifth longer. Every
    // page more costs a page model per thread (on eight threads four pages
    // each held 5 MB more than two).
    static constexpr int kPagesInHand = 2;
    // A job of two threads, one worker and the consumer, given kPagesInHand
    // holds this many instead: with two pages each, the worker and the
    // consumer kept waiting on each other, and on two cores either one idle
    // is half the processors (four took 5% less time on the text of the
    // Debian reference, 8% on a manual of 87 pages). With just two threads
    // the pages more cost little memory (within 0.1 MB there).
    static constexpr int kTwoThreadPagesInHand = 4;
    // Where pages draw their picture regions or become Word shapes, one
    // page takes many times as long as the next (a figure of thousands of
    // strokes beside pages of text): with two pages each, the threads stood
    // idle behind such a page until the consumer took it. Four keep them at
    // the pages after it, and left the peak memory of such jobs within a few
    // megabytes of two (a .docx of a 117-page manual: 97 MB against 93 MB,
    // in 12% less time).
    static constexpr int kPicturePagesInHand = 4;
    // A worker opens the file and parses the fonts and shared objects the
    // pages use again, which on a real manual costs as much as reading some
    // 50 to 80 of its pages. The first starts with the pipeline once the
    // job has this many pages: it opens the file on a processor of its own
    // while the consumer analyses the first pages. One more starts only
    // while at least this many pages are left for each thread.
    // Pages that draw their figures (more pages in hand than kPagesInHand)
    // take many times as long, and repay a thread in an eighth as many.
    static constexpr std::size_t kPagesPerThread = 64;
    // A worker's thread besides what the PDF library holds for its parser:
    // its allocator pool with the pages in hand, about 1 MB on a text
    // manual.
    static constexpr std::size_t kWorkerOverhead = std::size_t{1} << 20;
    // The share of the process's memory that the workers together may
    // take: a worker is expected to take what the consumer's parser holds
    // (the same file, its fonts and objects) and kWorkerOverhead, and one
    // more starts only while all of them stay within this share, so that
    // the job takes at most 1.5 times the memory it would on one thread.
    // On the 2,463-page generated manual, whose pages are cheap and whose
    // threads take 1.7 MB each, eight threads took twice the memory of one.
    static constexpr double kWorkersMemoryShare = 1.0 / 3.0;

    // `main` is the job's parser, loaded with the PDF; workers open the
    // same file as it has it open (Parser::LoadAlike). threads: the most threads,
    // the consumer's included; threads <= 1: no worker. pagesInHand: pages
    // each thread may hold (see kTwoThreadPagesInHand for a job of two).
    // With largePages the workers' allocator pools are backed by large pages
    // (see allocator_pools.h): for pages that draw pictures or become shapes.
    PagePipeline(Parser* main, std::size_t count, int threads, Analyse analyse,
                 int pagesInHand = kPagesInHand, bool largePages = false);
    // Stops the workers and frees the pages not taken (defined where a page
    // is a complete type).
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // Page k, waiting for it if a worker analyses it. Pages are taken in
    // order, each once. An exception of its analysis is thrown here, on the
    // consumer's thread.
    // While a worker holds page k, `cancelled` (if given) is asked at most
    // every 250 ms; when it answers true the workers stop, abandoning the
    // pages in hand, and take gives nullptr (stopped() then tells).
    std::unique_ptr<Page> take(std::size_t k, const std::function<bool()>& cancelled = {});
    bool stopped() const { return stopping_.load(); }
    // Hands back page k, taken and done with: it is freed by the thread
    // that made it. A page's many small blocks come from the allocator's
    // pool of that thread, and freeing them from another thread would make
    // the two wait for each other's pool.
    void giveBack(std::size_t k, std::unique_ptr<Page> page);

    // On a worker's thread, frees the pages handed back to it since it
    // started the page it analyses; elsewhere does nothing. A worker frees
    // them before each page it starts, but the consumer hands a page back
    // once it has taken the next, mostly while the worker is at its next
    // page already: page analysis calls this once the parser has read the
    // page, before it makes the page's records, which then take the memory
    // of the pages freed instead of adding a third page to the worker's two.
    static void FreeReturnedPages();

    // Threads for page analysis: the processors this process may run on,
    // at most eight; SetThreadLimit overrides (0: back to that default).
    static int DefaultThreads();
    static void SetThreadLimit(int threads);

    // Whether one more worker fits kWorkersMemoryShare: with `workers`
    // running, each expected to take workerBytes of the PDF library's and
    // kWorkerOverhead, in a process of residentBytes.
    static bool WorkersFitMemory(std::size_t workers, std::size_t workerBytes,
                                 std::size_t residentBytes);

private:
    enum State : int { kWaiting, kRunning, kDone };
    struct WorkerSource;
    struct Slot {
        std::atomic<int> state{kWaiting};
        std::unique_ptr<Page> page;
        std::exception_ptr error;
        int maker = -1;       // the worker that analysed it; -1: the consumer
        bool ahead = false;   // the consumer analysed it while waiting
    };

    // Starts one more worker, unless all that the job may have run or the
    // pipeline stops; whether one started. On the consumer's thread.
    bool startWorker();
    // Whether the job may have one more worker while the consumer asks for
    // page k: enough pages are left for every thread (kPagesPerThread) and
    // memoryAllowsWorker. On the consumer's thread.
    bool workerRepaid(std::size_t k) const;
    // Whether the memory of one more worker keeps the workers within
    // kWorkersMemoryShare of the process's. On the consumer's thread.
    bool memoryAllowsWorker() const;
    void work(Parser* parser, int self);
    // Claims the next page within the window; false when there is none.
    bool claim(std::size_t& k);
    void analyse(Parser* parser, std::size_t k, int maker);
    void freeSpent(int self);
    // The workers' parsers ask this through their cancel hook, so that a
    // worker's page analysis ends when the pipeline stops.
    static bool StopAsked(void* self);
    // Waits until slot's state leaves `state`, at most `ms` milliseconds.
    static void waitState(Slot& slot, int state, int ms);

    // Workers and consumer meet through atomics, not a condition variable:
    // waking the workers after every page taken must not make the consumer
    // wait until they have been scheduled, which on a loaded machine costs
    // more than the page.
    Analyse analyse_;
    Parser* main_;
    std::size_t count_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> next_{0};    // the first entry nobody has started
    std::atomic<std::size_t> taken_{0};   // entries the consumer has taken
    std::atomic<unsigned> epoch_{0};      // moves on every take, and to stop
    std::atomic<bool> stopping_{false};
    std::atomic<int> prepared_{0};        // workers that made their thread state
    int hand_;               // pages in hand per thread
    std::size_t window_ = 1;
    std::mutex spentMutex_;
    std::vector<std::vector<std::unique_ptr<Page>>> spent_;   // per worker: pages to free
    // Per worker: pages it claimed that are not taken yet, and pages handed
    // back to it that it has not freed yet.
    std::unique_ptr<std::atomic<int>[]> held_;
    int ahead_ = 0;   // the consumer's pages analysed ahead, not taken yet
    bool largePages_;
    std::size_t pagesPerThread_;   // see kPagesPerThread
    int maxWorkers_ = 0;   // the workers the job may run; threads_ grows to it
    std::shared_ptr<WorkerSource> source_;
    std::vector<std::thread> threads_;
};
