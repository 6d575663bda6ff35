// The storage of text records: one shared copy of every font name, the
// memory of freed records kept per thread, creation numbers, and the sort
// keys by which the runs of a block are put into reading order.
#include "engine/layout/textrecord.h"

#include "engine/layout/layoutparams.h"
#include "engine/layout/safemath.h"
#include "engine/layout/textblock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <ostream>
#include <unordered_set>

namespace {

// Creation order only breaks ties among the runs of one page, and a page is
// analysed on one thread: a counter per thread keeps the threads of a job
// off one shared cache line.
thread_local std::uint64_t g_textCreationOrder = 0;

// The one copy of every name that runs have shared. The set's elements do
// not move when it grows, and none is ever removed.
struct SharedNames {
    static constexpr unsigned kRecent = 4;
    std::mutex mutex;
    std::unordered_set<std::string> names;
    // The names asked for last, by any thread: the runs of a job mostly come
    // in one or two fonts, and these are answered without the lock (or a
    // look-up of thread-local memory, which costs a call in a library).
    // Written under the lock, read by any thread.
    std::atomic<const std::string*> recent[kRecent] = {};
    unsigned next = 0;
};

SharedNames& Names()
{
    static SharedNames* names = new SharedNames;   // outlives every record
    return *names;
}

const std::string* Intern(const std::string& name)
{
    SharedNames& shared = Names();
    for (const auto& slot : shared.recent) {
        const std::string* known = slot.load(std::memory_order_acquire);
        if (known && *known == name)
            return known;
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    const std::string* found = &*shared.names.insert(name).first;
    shared.recent[shared.next++ % SharedNames::kRecent].store(found, std::memory_order_release);
    return found;
}

const std::string& EmptyString()
{
    static const std::string* empty = Intern(std::string());
    return *empty;
}

// The memory of freed Text records of this thread, linked through their
// first bytes.
class SpareTexts {
public:
    static constexpr std::size_t kMost = 4096;

    SpareTexts() = default;
    SpareTexts(const SpareTexts&) = delete;
    SpareTexts& operator=(const SpareTexts&) = delete;
    ~SpareTexts()
    {
        while (void* p = take())
            ::operator delete(p);
    }

    // A block of sizeof(Text) bytes, or null when none is kept.
    void* take()
    {
        Slot* s = head_;
        if (!s)
            return nullptr;
        head_ = s->next;
        --count_;
        // The next record made here takes the next block: it is fetched
        // while this one is filled.
        if (head_)
            __builtin_prefetch(head_);
        return s;
    }
    // Keeps the block; false when enough are kept already.
    bool keep(void* p)
    {
        if (count_ >= kMost)
            return false;
        head_ = new (p) Slot{head_};
        ++count_;
        return true;
    }

private:
    struct Slot {
        Slot* next;
    };
    static_assert(sizeof(Slot) <= sizeof(Text), "a freed record holds a link");
    Slot* head_ = nullptr;
    std::size_t count_ = 0;
};

thread_local SpareTexts g_spareTexts;

// A run's place in reading order, as SortTexts sorts the runs of a block.
struct SortKey {
    double y;            // baseline, NaN as -infinity
    double x;
    std::uint64_t order;
    Text* text;
};
thread_local std::vector<SortKey> t_sortKeys;

} // namespace

SharedName::SharedName() : name_(&EmptyString()) {}

SharedName::SharedName(const std::string& name) : name_(Intern(name)) {}

SharedName::SharedName(const char* name) : name_(Intern(name ? std::string(name) : std::string())) {}

std::ostream& operator<<(std::ostream& out, const SharedName& name)
{
    return out << name.str();
}

RareText& RareText::operator=(const RareText& other)
{
    if (this != &other)
        *this = other.str();
    return *this;
}

RareText& RareText::operator=(const std::string& text)
{
    if (text.empty())
        text_.reset();
    else if (text_)
        *text_ = text;
    else
        text_ = std::make_unique<std::string>(text);
    return *this;
}

const std::string& RareText::str() const
{
    return text_ ? *text_ : EmptyString();
}

std::ostream& operator<<(std::ostream& out, const RareText& text)
{
    return out << text.str();
}

void* Text::operator new(std::size_t size)
{
    if (size == sizeof(Text))
        if (void* p = g_spareTexts.take())
            return p;
    return ::operator new(size);
}

void Text::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (size != sizeof(Text) || !g_spareTexts.keep(p))
        ::operator delete(p);
}

std::uint64_t NextTextCreationOrder()
{
    return g_textCreationOrder++;
}

void ResetTextCreationOrder()
{
    g_textCreationOrder = 0;
}

bool TextSortPredicate(const Text* a, const Text* b)
{
    return safemath::LineOrderBefore(a->readingLine, a->x, a->creationOrder, b->readingLine, b->x,
                                     b->creationOrder);
}

namespace {

Text* RecordOf(Text* t) { return t; }
Text* RecordOf(const std::unique_ptr<Text>& t) { return t.get(); }

// Puts the records back into the list in the order of `keys`.
void PutInOrder(std::vector<Text*>& texts, const SortKey* keys)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = keys[i].text;
}

void PutInOrder(std::vector<std::unique_ptr<Text>>& texts, const SortKey* keys)
{
    // Every record is in `keys` once: the list lets go of them all and
    // takes them again in their new order.
    for (std::unique_ptr<Text>& t : texts)
        static_cast<void>(t.release());
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i].reset(keys[i].text);
}

// The runs of a line in x order, with `body` its largest. A stretch of runs
// smaller than the body (between two runs of its size) in which a run above
// the body's middle and one below it stand one over the other (the limits
// over and under a big operator, a superscript over a subscript) is read
// upper runs first, each tier in x order.
void ReadStackedScripts(SortKey* begin, SortKey* end, const Text& body, const LayoutParams& params)
{
    const int bodySize = safemath::TruncAbs(body.fontSize);
    const double level = params.scriptLevel;
    const double middle = body.y + level * body.height;
    const auto small = [bodySize](const SortKey& k) { return safemath::TruncAbs(k.text->fontSize) < bodySize; };
    const auto upper = [middle, level](const SortKey& k) {
        return k.text->y + level * k.text->height > middle;
    };
    for (SortKey* from = begin; from < end;) {
        if (!small(*from)) {
            ++from;
            continue;
        }
        SortKey* to = from;
        while (to < end && small(*to))
            ++to;
        // In x order, a run overlaps only runs that begin before its end.
        bool stacked = false;
        for (SortKey* a = from; a < to && !stacked; ++a) {
            const double reach = a->text->x + a->text->width;
            for (SortKey* b = a + 1; b < to && b->text->x < reach && !stacked; ++b)
                stacked = upper(*a) != upper(*b);
        }
        if (stacked)
            std::stable_partition(from, to, upper);
        from = to;
    }
}

template <class List>
void SortTextList(List& texts, const LayoutParams& params)
{
    if (texts.size() < 2) {
        for (const auto& t : texts)
            t->readingLine = 0;
        return;
    }
    // The keys are copied out once, so that sorting touches one array. The
    // array of this thread is kept from call to call; it is walked through
    // a pointer of its own, as every look-up of thread-local memory costs a
    // call in a library.
    std::vector<SortKey>& kept = t_sortKeys;
    kept.resize(texts.size());
    SortKey* const keys = kept.data();
    const std::size_t count = texts.size();
    for (std::size_t i = 0; i < count; ++i) {
        Text* t = RecordOf(texts[i]);
        keys[i] = {safemath::Key(t->y), safemath::Key(t->x), t->creationOrder, t};
    }

    // Top-down by baseline, creation order among equals. Runs usually come
    // in this order already.
    const auto above = [](const SortKey& a, const SortKey& b) {
        if (a.y != b.y)
            return a.y > b.y;
        return a.order < b.order;
    };
    if (!std::is_sorted(keys, keys + count, above))
        std::sort(keys, keys + count, above);

    // A run opens a new line when the largest run of the current line so
    // far lies above it by at least lineStep of its own (truncated) font
    // size.
    // Lines are runs of consecutive keys; each is put in x order (creation
    // order among equals), and scripts stacked one over the other are read
    // upper first (ReadStackedScripts).
    const auto leftOf = [](const SortKey& a, const SortKey& b) {
        if (a.x != b.x)
            return a.x < b.x;
        return a.order < b.order;
    };
    int line = 0;
    std::size_t lineStart = 0;
    // The line's largest run so far (the first among equals), which the
    // runs below it are measured from: a superscript at the top of a line
    // does not set the line's subscripts apart from it.
    const SortKey* body = keys;
    const auto closeLine = [&](std::size_t end) {
        const Text& largest = *body->text;
        if (!std::is_sorted(keys + lineStart, keys + end, leftOf))
            std::sort(keys + lineStart, keys + end, leftOf);
        ReadStackedScripts(keys + lineStart, keys + end, largest, params);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const int size = safemath::TruncAbs(keys[i].text->fontSize);
        if (i > 0 && body->y - keys[i].y >= params.lineStep * size) {
            closeLine(i);
            ++line;
            lineStart = i;
            body = keys + i;
        } else if (size > safemath::TruncAbs(body->text->fontSize)) {
            body = keys + i;
        }
        keys[i].text->readingLine = line;
    }
    closeLine(count);
    PutInOrder(texts, keys);
}

} // namespace

void SortTexts(std::vector<Text*>& texts, const LayoutParams& params)
{
    SortTextList(texts, params);
}

void SortTexts(std::vector<std::unique_ptr<Text>>& texts, const LayoutParams& params)
{
    SortTextList(texts, params);
}

void TextBlock::PrepareThread()
{
    // The first use of each makes it for the thread.
    SpareTexts* volatile spare = &g_spareTexts;
    static_cast<void>(spare);
    t_sortKeys.clear();
}
