#include "engine/layout/pagepipeline.h"

#include "engine/layout/imageblock.h"
#include "engine/layout/allocator_pools.h"
#include "engine/layout/page.h"
#include "engine/layout/textblock.h"
#include "parser/parser.h"
#include "parser/parser_memory.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// What a worker needs besides the job's parser, read on the consumer's
// thread before the workers start.
struct PagePipeline::WorkerSource {
    std::wstring imageDir;
    bool recognition = false;
    int recognitionOption = 0;
};

namespace {

std::atomic<int> g_threadLimit{0};

// The worker that runs on this thread (none: null), for FreeReturnedPages.
struct Worker {
    PagePipeline* pipeline = nullptr;
    int self = -1;
};
thread_local Worker t_worker;

// Thread-local state that has a destructor registers it when a thread
// first uses the state, under the dynamic loader's lock, which a library
// being loaded holds all along: a worker that first used its state while a
// writer loaded the XML layer's libraries (15 to 20 ms) waited for the load,
// and so did every other. The state that page analysis uses is made when
// the thread starts.
void PrepareThreadState()
{
    ImageBlock::PrepareThread();
    TextBlock::PrepareThread();
    Parser::PrepareThread();
}

// The process's resident memory in bytes; 0 when it cannot be read.
std::size_t ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0)
        return 0;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(page);
}

// A thread's own allocator pool grows by what each allocation needs and no
// more, one system call a step: a worker's pool on the Debian reference
// reached 8.7 MB in 1,200 steps. Blocks taken and freed at once, each just
// under the size the C library maps on its own, grow it in about a hundred
// steps; the pool shrinks back at once, and the memory is given only where
// it is written to, so the process does not grow.
void GrowThreadPool()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr std::size_t kBlock = std::size_t{120} << 10;
    constexpr int kBlocks = 96;
    void* blocks[kBlocks];
    for (void*& b : blocks)
        b = std::malloc(kBlock);
    for (void* b : blocks)
        std::free(b);
#endif
}

} // namespace

int PagePipeline::DefaultThreads()
{
    if (const int limit = g_threadLimit.load(); limit > 0)
        return limit;
    // The processors this process may run on (a process pinned to two
    // cores gets two threads), at most eight.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    else if (const unsigned n = std::thread::hardware_concurrency(); n > 0)
        cores = static_cast<int>(n);
    return std::clamp(cores, 1, 8);
}

void PagePipeline::SetThreadLimit(int threads)
{
    g_threadLimit.store(std::max(threads, 0));
}

PagePipeline::PagePipeline(Parser* main, std::size_t count, int threads, Analyse analyse,
                           int pagesInHand, bool largePages)
    : analyse_(std::move(analyse)),
      main_(main),
      count_(count),
      slots_(new Slot[count]),
      hand_(std::max(pagesInHand, 1)),
      largePages_(largePages),
      pagesPerThread_(pagesInHand > kPagesInHand ? kPagesPerThread / 8 : kPagesPerThread)
{
    const int workers = std::min<int>(threads, static_cast<int>(count)) - 1;
    if (workers < 1 || !main)
        return;
    if (workers == 1 && pagesInHand == kPagesInHand)
        hand_ = kTwoThreadPagesInHand;
    // The pages in hand per thread keep the threads busy while the consumer
    // writes, and while a thread that holds the next page waits for a
    // processor on a busy machine.
    window_ = static_cast<std::size_t>(hand_) * static_cast<std::size_t>(workers + 1);
    held_.reset(new std::atomic<int>[static_cast<std::size_t>(workers)]);
    for (int t = 0; t < workers; ++t)
        held_[t] = 0;
    if (main->GetPageCount() <= 0)
        return;
    maxWorkers_ = workers;
    source_ = std::make_shared<WorkerSource>();
    source_->imageDir = main->GetImageDir();
    source_->recognition = main->GetRecognitionSwitch();
    source_->recognitionOption = main->GetRecognitionOption();
    spent_.resize(static_cast<std::size_t>(workers));
    if (largePages)
        largepages::PreparePools();
    PrepareThreadState();
    // With a limit set, every thread starts now. Otherwise one worker
    // starts now once the job has a thread's pages, the others as the
    // consumer finds itself waiting (see take), and only while the pages
    // left repay a thread.
    if (g_threadLimit.load() > 0) {
        while (startWorker())
            continue;
    } else if (count_ >= pagesPerThread_) {
        startWorker();
    }
}

bool PagePipeline::startWorker()
{
    if (static_cast<int>(threads_.size()) >= maxWorkers_ || stopping_)
        return false;
    const int t = static_cast<int>(threads_.size());
    std::shared_ptr<const WorkerSource> source = source_;
    const bool largePages = largePages_;
    threads_.emplace_back([this, source, t, largePages] {
        GrowThreadPool();
        PrepareThreadState();
        prepared_.fetch_add(1);
        prepared_.notify_one();
        if (largePages)
            largepages::BackThreadPool();
        // A worker whose parser cannot open the file leaves its pages to
        // the others and to the consumer.
        std::unique_ptr<Parser> parser;
        try {
            parser = std::make_unique<Parser>();
            parser->SetImageDir(source->imageDir);
            parser->SetRecognitionSwitch(source->recognition);
            parser->SetRecognitionOption(source->recognitionOption);
            parser->SetCallbacks(nullptr, &PagePipeline::StopAsked, this);
            // The file as the job's parser opened it, without walking its
            // page tree again.
            if (!parser->LoadAlike(*main_))
                return;
        } catch (...) {
            return;
        }
        t_worker = Worker{this, t};
        work(parser.get(), t);
        t_worker = Worker{};
        // The worker's pages are done: its parser goes now, not with the
        // job, and with it the file, fonts and objects it read. The
        // allocator hands that memory back to the system once the workers
        // have ended (see the destructor).
        parser.reset();
    });
    // The worker has made its thread state before the job goes on to
    // whatever may load a library.
    const int started = static_cast<int>(threads_.size());
    for (int seen = prepared_.load(); seen < started; seen = prepared_.load())
        prepared_.wait(seen);
    return true;
}

bool PagePipeline::WorkersFitMemory(std::size_t workers, std::size_t workerBytes,
                                    std::size_t residentBytes)
{
    const double worker = double(workerBytes) + double(kWorkerOverhead);
    return double(workers + 1) * worker <= kWorkersMemoryShare * (double(residentBytes) + worker);
}

bool PagePipeline::workerRepaid(std::size_t k) const
{
    if (static_cast<int>(threads_.size()) >= maxWorkers_ || stopping_)
        return false;
    const std::size_t threadsAfter = threads_.size() + 2;
    return count_ - k >= pagesPerThread_ * threadsAfter && memoryAllowsWorker();
}

bool PagePipeline::memoryAllowsWorker() const
{
    const std::size_t resident = ResidentBytes();
    if (resident == 0)
        return true;   // unknown: the pages left decide alone
    return WorkersFitMemory(threads_.size(), ParserMemory::HeldOnThisThread(), resident);
}

PagePipeline::~PagePipeline()
{
    stopping_ = true;
    ++epoch_;
    epoch_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    // The pages not taken and those handed back go first, so that their
    // memory is free when it is handed back below.
    for (std::size_t k = taken_; k < count_; ++k)
        slots_[k].page.reset();
    spent_.clear();
    // What the workers held goes back to the system once, after they have
    // all ended: trimmed as each one left, every trim also walked the
    // memory of the threads still at work, and each of its 250 or so
    // returns of a few pages stopped them (on two cores, a sixth of the
    // Debian reference's system time).
    if (!threads_.empty())
        ParserMemory::ReleaseFree();
}

bool PagePipeline::StopAsked(void* self)
{
    return static_cast<PagePipeline*>(self)->stopping_.load(std::memory_order_relaxed);
}

void PagePipeline::waitState(Slot& slot, int state, int ms)
{
    // A futex wait on the slot's state with a time limit: the maker wakes
    // it with one futex call (no condition variable, no lock), and the
    // consumer still gets back in time to ask for a cancel.
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "futex word");
    timespec limit{ms / 1000, (ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<int*>(&slot.state), FUTEX_WAIT_PRIVATE, state, &limit,
            nullptr, 0);
}

void PagePipeline::analyse(Parser* parser, std::size_t k, int maker)
{
    Slot& slot = slots_[k];
    try {
        slot.page = analyse_(parser, k);
    } catch (...) {
        slot.error = std::current_exception();
    }
    slot.maker = maker;
    slot.state.store(kDone);
    syscall(SYS_futex, reinterpret_cast<int*>(&slot.state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

bool PagePipeline::claim(std::size_t& k)
{
    std::size_t n = next_.load();
    for (;;) {
        if (n >= count_ || n >= taken_.load() + window_)
            return false;
        if (next_.compare_exchange_weak(n, n + 1)) {
            k = n;
            slots_[k].state.store(kRunning);
            return true;
        }
    }
}

void PagePipeline::FreeReturnedPages()
{
    if (t_worker.pipeline)
        t_worker.pipeline->freeSpent(t_worker.self);
}

void PagePipeline::freeSpent(int self)
{
    std::vector<std::unique_ptr<Page>> spent;
    {
        std::lock_guard<std::mutex> lock(spentMutex_);
        spent.swap(spent_[static_cast<std::size_t>(self)]);
    }
    const auto freed = static_cast<int>(spent.size());
    spent.clear();
    held_[self] -= freed;
}

void PagePipeline::work(Parser* parser, int self)
{
    // With every page claimed a worker stays to free what it made, and
    // leaves once the consumer has taken all its pages and it has freed
    // those handed back (the few handed back later are freed with the
    // pipeline).
    for (;;) {
        // Read before the pages handed back are freed: one handed back
        // after that moves the epoch past it.
        const unsigned seen = epoch_.load();
        freeSpent(self);
        if (stopping_)
            return;
        std::size_t k = 0;
        if (held_[self].load() < hand_ && claim(k)) {
            ++held_[self];
            analyse(parser, k, self);
            continue;
        }
        if (next_.load() >= count_ && held_[self].load() == 0)
            return;
        epoch_.wait(seen);
    }
}

void PagePipeline::giveBack(std::size_t k, std::unique_ptr<Page> page)
{
    if (!page)
        return;
    const int maker = k < count_ ? slots_[k].maker : -1;
    if (maker < 0)
        return;   // made on this thread: freed here
    {
        std::lock_guard<std::mutex> lock(spentMutex_);
        ++held_[maker];
        spent_[static_cast<std::size_t>(maker)].push_back(std::move(page));
    }
    // With every page claimed, no take wakes the maker again: it is woken
    // to free the page and leave.
    if (next_.load() >= count_) {
        ++epoch_;
        epoch_.notify_all();
    }
}

std::unique_ptr<Page> PagePipeline::take(std::size_t k, const std::function<bool()>& cancelled)
{
    if (k >= count_)
        return nullptr;
    Slot& slot = slots_[k];
    std::size_t expected = k;
    if (next_.compare_exchange_strong(expected, k + 1)) {
        // Nobody has started it: the consumer analyses it itself.
        slot.state.store(kRunning);
        analyse(main_, k, -1);
    }
    // The first question comes a quarter second into the wait: pages that
    // are ready soon are taken without asking.
    auto lastAsk = std::chrono::steady_clock::now();
    for (int state = slot.state.load(); state != kDone; state = slot.state.load()) {
        // A worker still has page k: the threads there are fall behind the
        // consumer, and one more starts if enough pages are left. It starts
        // now, not once the consumer has nothing of its own to analyse:
        // with its pages ahead to do, the consumer seldom stood idle, and
        // eight cores ran a long manual's text on two threads.
        if (workerRepaid(k) && startWorker())
            continue;
        // While a worker has page k, the consumer analyses a later page that
        // nobody has started instead of waiting idle: on two processors the
        // consumer is half of the work force.
        std::size_t later = 0;
        if (ahead_ < hand_ && claim(later)) {
            ++ahead_;
            slots_[later].ahead = true;
            analyse(main_, later, -1);
            continue;
        }
        if (!cancelled) {
            waitState(slot, state, 1000);
            continue;
        }
        if (state != slot.state.load())
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsk >= std::chrono::milliseconds(250)) {
            lastAsk = now;
            if (cancelled()) {
                stopping_ = true;
                ++epoch_;
                epoch_.notify_all();
                return nullptr;
            }
        }
        waitState(slot, state, 250);
    }
    taken_ = k + 1;
    if (slot.maker >= 0)
        --held_[slot.maker];
    else if (slot.ahead)
        --ahead_;
    ++epoch_;
    epoch_.notify_all();
    std::unique_ptr<Page> page = std::move(slot.page);
    std::exception_ptr error = slot.error;
    slot.error = nullptr;
    if (error)
        std::rethrow_exception(error);
    return page;
}
