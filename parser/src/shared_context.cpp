// MuPDF contexts whose drawing can be shared out among threads. Each parser
// uses its context on one thread, and MuPDF's locks would cost every keep
// and drop of an object for nothing; the locks of a context made here stay
// off until a SharedDrawing turns them on for the time that contexts cloned
// from it draw on other threads.
#include "internal.h"
#include "page_limits.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace parser_detail {
namespace {

struct ContextLocks {
    std::mutex mutex[FZ_LOCK_MAX];
    // Changed only by the context's own thread between MuPDF calls, while
    // no other thread uses the context: no lock is held when it changes.
    std::atomic<bool> on{false};
    // Bytes of pictures brought into the context's store since it was last
    // emptied.
    std::atomic<std::size_t> pictureBytes{0};
};

void LockContext(void* user, int lock)
{
    auto* locks = static_cast<ContextLocks*>(user);
    if (locks->on.load(std::memory_order_relaxed))
        locks->mutex[lock].lock();
}

void UnlockContext(void* user, int lock)
{
    auto* locks = static_cast<ContextLocks*>(user);
    if (locks->on.load(std::memory_order_relaxed))
        locks->mutex[lock].unlock();
}

void Silent(void*, const char*) {}

// MuPDF keeps decoded pictures, fonts and other resources of a document in
// its context's store for reuse, by default up to 256 MB. Every analysis or
// drawing thread has a context of its own, and a document whose pages each
// show pictures of their own filled every store to that size: memory grew
// with the document, up to 256 MB per thread. A store of 16 MB still keeps a
// page's fonts and the pictures it shares with its neighbours; what is older
// is decoded again when a later page needs it.
constexpr std::size_t kStoreLimit = std::size_t{16} << 20;

// Pictures are seldom used again once their page is done, yet, decoded or
// only read, they filled the stores of all threads to the limit. Once
// pictures of this much have come in, the store is emptied between two
// pages.
constexpr std::size_t kPictureBytesKept = kStoreLimit / 8;

// The blocks of at least this size allocated while a ZeroPagesBack lives
// (see there).
constexpr std::size_t kLargeBlock = std::size_t{64} << 10;

// What the allocation calls keep per thread, in one place: MuPDF allocates
// and frees about a million blocks on a 261-page manual, and each separate
// thread-local variable of a shared library cost a call to find it (1.5% of
// the instructions). The library is loaded with the program, never opened
// later, so its thread state is found at a fixed offset.
struct ThreadState {
    // The large blocks noted on this thread; null while none are noted.
    ZeroPagesBack::Blocks* newBlocks = nullptr;
    // The calling thread's innermost StopWatch; null while none lives.
    StopWatch* watch = nullptr;
    // The limit its page run passed (StopWatch::NoteLimit); null when none.
    const char* limit = nullptr;
    // Inside a drawing call counted against the watch's budget.
    bool drawing = false;
    // The bytes MuPDF allocated on this thread less those it freed here.
    std::ptrdiff_t heldHere = 0;
    // The unused rest of the thread's slice of the budget, and whether the
    // thread is ending (its slice went back; from then on it counts in
    // g_held itself). See kBudgetSlice.
    std::size_t slice = 0;
    bool sliceGone = false;
};
thread_local ThreadState t_state __attribute__((tls_model("initial-exec")));

// Whether an allocation of `size` bytes is refused because the work of the
// thread was asked to stop. Small blocks are not asked about: they are
// taken many times a page, and a long piece of work begins with a large one.
bool RefusedForStop(std::size_t size)
{
    return size >= kLargeBlock && t_state.watch && StopWatch::Stopped();
}

// A new block of at least this size is brought into memory a step at a
// time while the thread's work can be asked to stop, asking between two
// steps. A decoder that clears a picture of hundreds of megabytes at once
// (jbig2dec clears its page, then fills it row by row without taking
// memory again) spent seconds in the page faults of that one call; they
// now come in steps, before the call, and a stop asked for in between
// gives up the block: the decoder fails at once with a memory error.
constexpr std::size_t kSteppedBlock = std::size_t{32} << 20;
constexpr std::size_t kStep = std::size_t{4} << 20;

// False, with the block untouched from the first step not taken, when the
// work was asked to stop while the pages of the new block at `p` were
// written to (one byte each: the system gives the page then).
bool TouchedUnlessStopped(void* p, std::size_t size)
{
    if (size < kSteppedBlock || !t_state.watch)
        return true;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<volatile unsigned char*>(p);
    for (std::size_t at = 0; at < size; at += kStep) {
        if (StopWatch::Stopped())
            return false;
        const std::size_t end = std::min(size, at + kStep);
        for (std::size_t i = at; i < end; i += page)
            bytes[i] = 0;
    }
    return true;
}

// The memory MuPDF may hold at once in all contexts of the process (the
// process reads one document at a time; the threads of a document share
// it). A file may claim a picture of any size in a few bytes (an inline
// image of 65535 x 65535 pixels is 12.8 GB decoded): past the budget an
// allocation fails, MuPDF gives up the picture with a memory error, and
// the page goes on without it, instead of the process taking the memory
// and the minutes to fill it.
constexpr std::size_t kMemoryBudget = std::size_t{1} << 30;

std::atomic<std::size_t> g_held{0};

// Each thread takes the budget from g_held in slices and counts its blocks
// against its own slice: MuPDF takes and frees memory millions of times a
// document, and four drawing threads that each changed g_held for every
// block took turns at its cache line (5% of their processor time went to
// counting, against 1% on one thread). What a thread holds unused stays
// below 2 * kBudgetSlice, and goes back when the thread ends.
constexpr std::size_t kBudgetSlice = std::size_t{256} << 10;

// Gives the slice of its thread back when the thread ends.
struct SliceReturn {
    bool armed = false;
    ~SliceReturn()
    {
        g_held.fetch_sub(t_state.slice, std::memory_order_relaxed);
        t_state.slice = 0;
        t_state.sliceGone = true;
    }
};
thread_local SliceReturn t_sliceReturn __attribute__((tls_model("initial-exec")));

// Takes `size` more bytes from g_held; false, taking nothing, when they do
// not fit.
bool TakeFromHeld(std::size_t size)
{
    std::size_t held = g_held.load(std::memory_order_relaxed);
    do {
        if (size > kMemoryBudget || held > kMemoryBudget - size)
            return false;
    } while (!g_held.compare_exchange_weak(held, held + size, std::memory_order_relaxed));
    return true;
}

// Takes `size` more bytes from the budget; false, taking nothing, when
// they do not fit.
bool TakeFromBudget(std::size_t size)
{
    if (size <= t_state.slice) {
        t_state.slice -= size;
        return true;
    }
    if (t_state.sliceGone)
        return TakeFromHeld(size);
    const std::size_t missing = size - t_state.slice;
    // A new slice with the block; near the end of the budget, the block
    // alone.
    if (missing <= kMemoryBudget - kBudgetSlice && TakeFromHeld(missing + kBudgetSlice)) {
        t_sliceReturn.armed = true;   // first use: the slice goes back at the end
        t_state.slice = kBudgetSlice;
        return true;
    }
    if (!TakeFromHeld(missing))
        return false;
    t_state.slice = 0;
    return true;
}

// Counts `size` more bytes whether or not they fit (a block larger than
// asked for).
void AddToHeld(std::size_t size)
{
    if (size <= t_state.slice) {
        t_state.slice -= size;
        return;
    }
    g_held.fetch_add(size - t_state.slice, std::memory_order_relaxed);
    t_state.slice = 0;
}

void GiveToBudget(std::size_t size)
{
    if (t_state.sliceGone) {
        g_held.fetch_sub(size, std::memory_order_relaxed);
        return;
    }
    if (t_state.slice == 0)
        t_sliceReturn.armed = true;   // see TakeFromBudget
    t_state.slice += size;
    if (t_state.slice > 2 * kBudgetSlice) {
        g_held.fetch_sub(t_state.slice - kBudgetSlice, std::memory_order_relaxed);
        t_state.slice = kBudgetSlice;
    }
}

void* ContextMalloc(void*, std::size_t size)
{
    if (RefusedForStop(size) || !TakeFromBudget(size))
        return nullptr;
    void* p = std::malloc(size);
    if (p && !TouchedUnlessStopped(p, size)) {
        std::free(p);
        p = nullptr;
    }
    if (!p) {
        GiveToBudget(size);
        return nullptr;
    }
    // The block is counted at its real size, which free gives back.
    const std::size_t real = ::malloc_usable_size(p);
    if (real > size)
        AddToHeld(real - size);
    ThreadState& here = t_state;
    here.heldHere += static_cast<std::ptrdiff_t>(real);
    ZeroPagesBack::Blocks* noted = here.newBlocks;
    if (p && noted && size >= kLargeBlock && noted->count < ZeroPagesBack::Blocks::kMax) {
        noted->block[noted->count] = p;
        noted->size[noted->count] = size;
        ++noted->count;
    }
    return p;
}

void* ContextRealloc(void*, void* old, std::size_t size)
{
    const std::size_t before = old ? ::malloc_usable_size(old) : 0;
    // The new block is taken whole while the old one is still held, as
    // realloc may hold both.
    if (RefusedForStop(size) || !TakeFromBudget(size))
        return nullptr;
    ThreadState& here = t_state;
    if (ZeroPagesBack::Blocks* noted = here.newBlocks)
        noted->Forget(old);
    void* p = std::realloc(old, size);
    if (!p) {
        GiveToBudget(size);
        return nullptr;   // the old block stays, and stays counted
    }
    const std::size_t real = ::malloc_usable_size(p);
    if (real > size)
        AddToHeld(real - size);
    GiveToBudget(before);
    here.heldHere += static_cast<std::ptrdiff_t>(real) - static_cast<std::ptrdiff_t>(before);
    return p;
}

void ContextFree(void*, void* p)
{
    if (!p)
        return;
    ThreadState& here = t_state;
    if (ZeroPagesBack::Blocks* noted = here.newBlocks)
        noted->Forget(p);
    const std::size_t real = ::malloc_usable_size(p);
    GiveToBudget(real);
    here.heldHere -= static_cast<std::ptrdiff_t>(real);
    std::free(p);
}

bool AllZero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

} // namespace

void ZeroPagesBack::Blocks::Forget(void* p)
{
    for (int i = 0; i < count; ++i) {
        if (block[i] == p)
            block[i] = nullptr;
    }
}

// The processor time the calling thread has used.
std::chrono::nanoseconds StopWatch::ThreadTime()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

StopWatch::StopWatch(CancelProbe* probe, fz_cookie* cookie, std::atomic<bool>* stop)
    : probe_(probe), cookie_(cookie), stop_(stop), outer_(t_state.watch),
      deadline_(ThreadTime() + kMaxPageTime)
{
    t_state.watch = this;
}

StopWatch::~StopWatch() { t_state.watch = outer_; }

bool StopWatch::Ask()
{
    if (stopped_)
        return true;
    stopped_ = (stop_ && stop_->load(std::memory_order_relaxed)) || (probe_ && probe_->Stopped());
    if (stopped_) {
        if (stop_)
            stop_->store(true);
        if (cookie_)
            cookie_->abort = 1;
    } else if (ThreadTime() > deadline_) {
        Limit(kTooLong);
    }
    return stopped_;
}

void StopWatch::Limit(const char* reason)
{
    if (!t_state.limit)
        t_state.limit = reason;
    stopped_ = true;
    if (cookie_)
        cookie_->abort = 1;
}

void StopWatch::NoteLimit(const char* reason)
{
    if (StopWatch* watch = t_state.watch)
        watch->Limit(reason);
    else if (!t_state.limit)
        t_state.limit = reason;
}

const char* StopWatch::LimitReason() { return t_state.limit; }

void StopWatch::ClearLimit() { t_state.limit = nullptr; }

bool StopWatch::BeginDrawing(fz_context* ctx, long objects)
{
    ThreadState& t = t_state;
    StopWatch* watch = t.watch;
    if (!watch || t.drawing)
        return false;
    // The clock and the stop are looked at every thousand objects.
    const long before = watch->drawn_;
    watch->drawn_ += objects;
    if (watch->drawn_ > kMaxPageObjects && !watch->stopped_)
        watch->Limit(kTooManyObjects);
    if (watch->stopped_ || (before >> 10 != watch->drawn_ >> 10 && watch->Ask()))
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", t.limit ? t.limit : "cancelled");
    t.drawing = true;
    return true;
}

void StopWatch::EndDrawing() { t_state.drawing = false; }

bool StopWatch::Stopped()
{
    StopWatch* watch = t_state.watch;
    return watch && watch->Ask();
}

ZeroPagesBack::ZeroPagesBack() : outer_(t_state.newBlocks)
{
    t_state.newBlocks = &blocks_;
}

ZeroPagesBack::~ZeroPagesBack()
{
    t_state.newBlocks = outer_;
    const Blocks& noted = blocks_;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    const auto step = static_cast<std::uintptr_t>(page);
    for (int i = 0; i < noted.count; ++i) {
        if (!noted.block[i])
            continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(noted.block[i]);
        const std::uintptr_t first = (begin + step - 1) / step * step;
        const std::uintptr_t last = (begin + noted.size[i]) / step * step;
        if (last <= first)
            continue;
        // Each run of pages that hold nothing but zeros goes back at once.
        std::uintptr_t run = first;
        for (std::uintptr_t at = first; at <= last; at += step) {
            const bool zero = at < last && AllZero(reinterpret_cast<const unsigned char*>(at), step);
            if (zero)
                continue;
            if (at > run)
                ::madvise(reinterpret_cast<void*>(run), at - run, MADV_DONTNEED);
            run = at + step;
        }
    }
}

namespace {

ContextLocks* LocksOf(fz_context* ctx)
{
    return ctx && ctx->locks.lock == LockContext ? static_cast<ContextLocks*>(ctx->locks.user)
                                                 : nullptr;
}

} // namespace

fz_context* NewLockableContext(bool drawing)
{
    auto* locks = new (std::nothrow) ContextLocks;
    if (!locks)
        return nullptr;
    fz_locks_context calls{locks, LockContext, UnlockContext};
    const fz_alloc_context alloc{nullptr, ContextMalloc, ContextRealloc, ContextFree};
    // The resource store's hash table alone is about 230 KB, of which a
    // plain-text job writes a few entries; every analysing thread has a
    // context of its own.
    const ZeroPagesBack back;
    fz_context* ctx = fz_new_context(&alloc, &calls, drawing ? kDrawingStoreLimit : kStoreLimit);
    if (!ctx)
        delete locks;
    return ctx;
}

fz_context* CloneContext(fz_context* ctx)
{
    fz_context* clone = fz_clone_context(ctx);
    if (clone) {
        fz_set_warning_callback(clone, Silent, nullptr);
        fz_set_error_callback(clone, Silent, nullptr);
    }
    return clone;
}

void DropContext(fz_context* ctx)
{
    ContextLocks* locks = LocksOf(ctx);
    fz_drop_context(ctx);
    delete locks;
}

std::size_t MupdfMemoryBudget() { return kMemoryBudget; }

std::ptrdiff_t HeldOnThisThread()
{
    return t_state.heldHere;
}

void CountPictureBytes(fz_context* ctx, std::size_t bytes)
{
    if (ContextLocks* locks = LocksOf(ctx))
        locks->pictureBytes.fetch_add(bytes, std::memory_order_relaxed);
}

bool TakePictureBudget(fz_context* ctx)
{
    ContextLocks* locks = LocksOf(ctx);
    if (!locks || locks->pictureBytes.load(std::memory_order_relaxed) < kPictureBytesKept)
        return false;
    locks->pictureBytes.store(0, std::memory_order_relaxed);
    return true;
}

SharedDrawing::SharedDrawing(fz_context* ctx) : locks_(LocksOf(ctx))
{
    if (locks_)
        static_cast<ContextLocks*>(locks_)->on.store(true);
}

SharedDrawing::~SharedDrawing()
{
    if (locks_)
        static_cast<ContextLocks*>(locks_)->on.store(false);
}

} // namespace parser_detail
