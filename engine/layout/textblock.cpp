#include "engine/layout/textblock.h"

#include "engine/layout/iwriter.h"
#include "engine/layout/safemath.h"
#include "engine/layout/utf8.h"
#include "parser/parser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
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

bool IsSpaceByte(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool BeginsWithSpace(const std::string& s)
{
    return !s.empty() && IsSpaceByte(s.front());
}

std::unique_ptr<Text> MakeText(const TextCollect& run, double pageHeight)
{
    auto t = std::make_unique<Text>();
    const ParserMatrix& m = run.GetMatrix();
    t->fontName = run.GetFontName();
    // Most fonts are known by their own name.
    const std::string& family = run.GetFontFamily();
    t->fontFamily = family == t->fontName.str() ? t->fontName : SharedName(family);
    t->fixedPitch = run.IsFixedPitch();
    t->serif = run.IsSerif();
    t->invisible = run.IsInvisible();
    t->direction = static_cast<RunDirection>(run.GetDirection());
    t->text = CleanRunText(run.GetText());
    t->fontSize = RunFontSize(run);
    t->italic = run.IsItalic();
    t->bold = run.IsBold();
    t->underline = run.IsUnderline();
    t->strikeOut = run.IsStrickOut();
    const ParserColor c = run.GetNonStrokeColor();
    t->color[0] = c.r;
    t->color[1] = c.g;
    t->color[2] = c.b;
    t->x = m.e;
    t->y = m.f;
    t->width = run.GetTextWidth();
    t->height = run.GetTextHeight();
    t->matrix[0] = m.a;
    t->matrix[1] = m.b;
    t->matrix[2] = m.c;
    t->matrix[3] = m.d;
    t->matrix[4] = m.e;
    t->matrix[5] = m.f;
    t->pageHeight = pageHeight;
    t->runHeight = run.runHeight;
    t->runWidth = run.runWidth;
    t->hasLink = false;
    t->spaceBefore = run.HasSpaceBefore();
    return t;
}

// |trunc(v)| for a block dimension, never 0: a block is at least one point
// wide and high.
double WholeSize(double v)
{
    const int n = safemath::TruncAbs(v);
    return n == 0 ? 1.0 : static_cast<double>(n);
}

// The integer part of p / q - 1 is 0: the heights' ratio lies strictly
// between 0 and 2. Two zero heights count as equal; a zero height beside a
// non-zero one does not.
bool HeightsClose(double p, double q)
{
    if (q == 0.0)
        return p == 0.0;
    const double r = p / q - 1.0;
    if (!std::isfinite(r))
        return false;
    return safemath::TruncAbs(r) == 0;
}

// Whether run q continues the word of run p (see parserLatinWords).
bool JoinsWord(const Text& p, const Text& q)
{
    if (!IsUpright(p) || !IsUpright(q))
        return false;
    if (!(safemath::TruncAbs(p.y - q.y) <= 0.85 * p.fontSize))
        return false;
    // A space drawn between them sets them apart whatever its width, as
    // a run that begins with white space does.
    if (BeginsWithSpace(p.text) || BeginsWithSpace(q.text) || q.spaceBefore)
        return false;
    if (!HeightsClose(p.height, q.height))
        return false;
    return q.x - (p.x + p.width) < 0.2 * p.fontSize;
}

// The first and the last character of UTF-8 text (0 for empty text), and
// the number of bytes of the last one.
char32_t FirstChar(std::string_view s)
{
    std::size_t len = 1;
    while (len < s.size() && len < 4 && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80)
        ++len;
    const std::wstring w = utf8::ToWide(s.substr(0, len));
    return w.empty() ? 0 : static_cast<char32_t>(w[0]);
}

char32_t LastChar(std::string_view s, std::size_t* bytes = nullptr)
{
    std::size_t start = s.size();
    while (start > 0 && s.size() - start < 4) {
        --start;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80)
            break;
    }
    if (bytes)
        *bytes = s.size() - start;
    const std::wstring w = utf8::ToWide(s.substr(start));
    return w.empty() ? 0 : static_cast<char32_t>(w.back());
}

// Letters of the scripts that hyphenate words: Latin, Greek, Cyrillic.
bool IsLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
}

bool IsLowerCase(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 0xDF && c <= 0xFF)
        return c != 0xF7;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital and small letter, the small one
        // odd in most of the block and even in two stretches.
        const bool evenSmall = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return c == 0x138 || c == 0x17F || ((c % 2 == 0) == evenSmall);
    }
    return (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

bool IsHyphen(char32_t c)
{
    return c == '-' || c == 0x2010 || c == 0xAD;
}

} // namespace

TextScripts ScriptsOf(std::string_view text)
{
    TextScripts found;
    // Latin, Greek and Cyrillic text (lead bytes below U+0580) is the rule:
    // it needs no decoding.
    if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xd6; }))
        return found;
    for (const wchar_t wc : utf8::ToWide(text)) {
        const auto c = static_cast<std::uint32_t>(wc);
        if ((c >= 0x0590 && c <= 0x109f) || (c >= 0x1780 && c <= 0x17ff) || (c >= 0xfb1d && c <= 0xfdff) ||
            (c >= 0xfe70 && c <= 0xfeff))
            found.complex = true;
        else if ((c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xa960 && c <= 0xa97f) ||
                 (c >= 0xac00 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
                 (c >= 0xff00 && c <= 0xffef) || c >= 0x20000)
            found.eastAsian = true;
    }
    return found;
}

std::string StandInFamily(const std::string& family, bool fixedPitch, bool serif)
{
    // The name in lower case without spaces, hyphens and underscores:
    // "Nimbus Roman No9 L", "NimbusRomNo9L" and "nimbus-roman" alike.
    std::string key;
    for (const char c : family) {
        if (c != ' ' && c != '-' && c != '_')
            key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    auto has = [&key](std::string_view part) { return key.find(part) != std::string::npos; };
    auto starts = [&key](std::string_view part) { return key.rfind(part, 0) == 0; };
    const char* standIn;
    if (has("courier") || has("nimbusmon") || starts("cmtt") || starts("sftt") || has("lmmono") ||
        has("latinmodernmono"))
        standIn = "Liberation Mono";
    else if (has("helvetica") || has("arial") || has("nimbussan") || starts("cmss") || starts("sfss") ||
             starts("sfsx") || has("lmsans") || has("latinmodernsans"))
        standIn = "Liberation Sans";
    else if (has("times") || has("nimbusrom") || starts("cm") || starts("sfrm") || starts("sfbx") ||
             starts("sfti") || starts("sfsl") || has("lmroman") || has("latinmodernroman") ||
             has("computermodern"))
        standIn = "Liberation Serif";
    else
        standIn = fixedPitch ? "Liberation Mono" : (serif ? "Liberation Serif" : "Liberation Sans");
    return family == standIn ? std::string() : std::string(standIn);
}

WordFont WordFontOf(const std::string& family, bool fixedPitch, bool serif)
{
    const std::string standIn = StandInFamily(family, fixedPitch, serif);
    if (standIn.empty())
        return {family, std::string(), family};
    // TeX's names: "cm" or "sf" and letters, then the design size
    // ("CMR10", "CMBX12", "SFTT1095"), or "LM" and letters, the design size
    // and perhaps the style ("LMRoman10", "LMMono10-Regular").
    std::size_t i = 0;
    auto letters = [&] {
        const std::size_t from = i;
        while (i < family.size() && std::isalpha(static_cast<unsigned char>(family[i])))
            ++i;
        return i - from;
    };
    auto digits = [&] {
        const std::size_t from = i;
        while (i < family.size() && std::isdigit(static_cast<unsigned char>(family[i])))
            ++i;
        return i - from;
    };
    std::string prefix = family.substr(0, 2);
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    i = 2;
    const bool tex = family.size() > 2 && (prefix == "cm" || prefix == "sf" || prefix == "lm") && letters() > 0 &&
                     digits() > 0 && (i == family.size() || (prefix == "lm" && family[i] == '-'));
    if (tex)
        return {standIn, family, standIn};
    return {family, standIn, standIn};
}

bool ReadsRightToLeft(const std::vector<RunDirection>& directions)
{
    int rtl = 0, ltr = 0;
    for (const RunDirection d : directions) {
        rtl += d == RunDirection::RightToLeft ? 1 : 0;
        ltr += d == RunDirection::LeftToRight ? 1 : 0;
    }
    return rtl > ltr;
}

std::vector<std::size_t> LineReadingOrder(const std::vector<RunDirection>& leftToRight, bool rightToLeft)
{
    const std::size_t n = leftToRight.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const RunDirection own = rightToLeft ? RunDirection::RightToLeft : RunDirection::LeftToRight;
    const RunDirection other = rightToLeft ? RunDirection::LeftToRight : RunDirection::RightToLeft;
    // Each stretch of the other direction turns: from a run of it to the
    // last run of it before the next run of the line's own direction.
    std::size_t i = 0;
    while (i < n) {
        if (leftToRight[i] != other) {
            ++i;
            continue;
        }
        std::size_t last = i;
        std::size_t j = i + 1;
        for (; j < n && leftToRight[j] != own; ++j) {
            if (leftToRight[j] == other)
                last = j;
        }
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        i = last + 1;
    }
    // A right-to-left line is read from its right end, so the stretches
    // turned above come out in their own order.
    if (rightToLeft)
        std::reverse(order.begin(), order.end());
    return order;
}

bool IsUpright(const Text& t)
{
    return t.matrix[1] == 0.0 && t.matrix[2] == 0.0 && t.matrix[0] > 0.0 && t.matrix[3] > 0.0;
}

LineJoin JoinAtLineEnd(std::string_view end, std::string_view next)
{
    std::size_t bytes = 0;
    const char32_t hyphen = LastChar(end, &bytes);
    if (!IsHyphen(hyphen) || end.size() <= bytes || !IsLetter(LastChar(end.substr(0, end.size() - bytes))))
        return LineJoin::Space;
    const char32_t first = FirstChar(next);
    if (!IsLetter(first))
        return LineJoin::Space;
    return hyphen == 0xAD || IsLowerCase(first) ? LineJoin::DropHyphen : LineJoin::KeepHyphen;
}

void DropLineEndHyphen(std::string& text)
{
    std::size_t bytes = 0;
    if (IsHyphen(LastChar(text, &bytes)))
        text.resize(text.size() - bytes);
}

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

double RunFontSize(const TextCollect& run)
{
    const ParserMatrix& m = run.GetMatrix();
    const double scale = m.c == 0.0 ? std::fabs(m.d) : std::sqrt(m.c * m.c + m.d * m.d);
    return run.GetFontSize() * scale;
}

std::string CleanRunText(std::string_view text)
{
    const auto control = [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    };
    std::string out;
    if (std::none_of(text.begin(), text.end(), control)) {
        out.assign(text);
        return out;
    }
    out.reserve(text.size());
    for (char ch : text) {
        if (!control(ch))
            out.push_back(ch);
    }
    return out;
}

bool TextSortPredicate(const Text* a, const Text* b)
{
    if (a->readingLine != b->readingLine)
        return a->readingLine < b->readingLine;
    const double ax = safemath::Key(a->x);
    const double bx = safemath::Key(b->x);
    if (ax != bx)
        return ax < bx;
    return a->creationOrder < b->creationOrder;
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

template <class List>
void SortTextList(List& texts)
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

    // A run opens a new line when the first run of the current line lies
    // above it by at least 0.9 of its own (truncated) font size. Lines are
    // runs of consecutive keys; each is put in x order (creation order among
    // equals), which makes the whole list ordered by TextSortPredicate.
    const auto leftOf = [](const SortKey& a, const SortKey& b) {
        if (a.x != b.x)
            return a.x < b.x;
        return a.order < b.order;
    };
    int line = 0;
    std::size_t lineStart = 0;
    const auto closeLine = [&](std::size_t end) {
        if (!std::is_sorted(keys + lineStart, keys + end, leftOf))
            std::sort(keys + lineStart, keys + end, leftOf);
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && keys[lineStart].y - keys[i].y >=
                         0.9 * safemath::TruncAbs(keys[i].text->fontSize)) {
            closeLine(i);
            ++line;
            lineStart = i;
        }
        keys[i].text->readingLine = line;
    }
    closeLine(count);
    PutInOrder(texts, keys);
}

} // namespace

void SortTexts(std::vector<Text*>& texts)
{
    SortTextList(texts);
}

void SortTexts(std::vector<std::unique_ptr<Text>>& texts)
{
    SortTextList(texts);
}

std::unique_ptr<Text> scaleText(const Text* src, double scale, double sizeScale, double pageHeight)
{
    auto t = std::make_unique<Text>();
    t->fontName = src->fontName;
    t->fontFamily = src->fontFamily;
    t->fixedPitch = src->fixedPitch;
    t->serif = src->serif;
    t->invisible = src->invisible;
    t->direction = src->direction;
    t->text = src->text;
    t->italic = src->italic;
    t->bold = src->bold;
    t->underline = src->underline;
    t->strikeOut = src->strikeOut;
    for (int i = 0; i < 3; ++i) {
        const int v = safemath::Trunc(static_cast<float>(src->color[i]) * 255.0f);
        t->color[i] = std::clamp(v, 0, 255);
    }

    const float a = static_cast<float>(src->matrix[0]);
    const float b = static_cast<float>(src->matrix[1]);
    const float c = static_cast<float>(src->matrix[2]);
    const float d = static_cast<float>(src->matrix[3]);
    const float e = static_cast<float>(src->matrix[4]);
    const float f = static_cast<float>(src->matrix[5]);
    const float sc = static_cast<float>(scale);

    const float s = std::sqrt(a * a + b * b);
    const float w0 = sc * static_cast<float>(src->runWidth);
    const float h0 = sc * static_cast<float>(src->runHeight);
    // A degenerate matrix (s = 0) gives no shear and no height instead of
    // infinities.
    const float k = static_cast<float>(safemath::Div(a * c + b * d, s));
    const float m = static_cast<float>(safemath::Div(a * d - b * c, s));

    const float width = s * w0 + std::fabs(k * h0);
    const float height = m * h0;
    const float cx = sc * e + (w0 * a + h0 * c) / 2.0f;
    const float cy = sc * f + (w0 * b + h0 * d) / 2.0f;
    t->width = width;
    t->height = height;
    t->x = cx - width / 2.0f;
    t->y = static_cast<float>(pageHeight) - cy - height / 2.0f;
    t->fontSize = static_cast<float>(sizeScale) * static_cast<float>(src->runHeight) * m;

    const float skew = -static_cast<float>(safemath::Div(a * c + b * d, a * d - b * c));
    t->matrix[0] = static_cast<float>(safemath::Div(s * width, width, s));
    t->matrix[1] = 0.0;
    t->matrix[2] = static_cast<float>(safemath::Div(skew * height, width));
    t->matrix[3] = 1.0;
    t->matrix[4] = skew < 0.0f ? skew * height : 0.0f;
    t->matrix[5] = 0.0;
    t->angle = -std::atan2(b, a) / 3.141592653589793 * 180.0;
    return t;
}

void TextBlock::PrepareThread()
{
    // The first use of each makes it for the thread.
    SpareTexts* volatile spare = &g_spareTexts;
    static_cast<void>(spare);
    t_sortKeys.clear();
}

TextBlock::TextBlock(IWriter* writer) : Block(writer) {}

TextBlock::~TextBlock()
{
    destory();
}

void TextBlock::Write(void* ctx)
{
    writer->writeText(ctx, this);
}

namespace {

// A run's place and size: the origin of its box, its width and its text
// height.
struct RunPlace {
    double x, y, width, height;
};

RunPlace RunBox(const TextCollect& run)
{
    const ParserMatrix& m = run.GetMatrix();
    return {m.e, m.f, run.GetTextWidth(), run.GetTextHeight()};
}

}   // namespace

bool TextBlock::addElement(TextCollect* run, double pageHeight)
{
    const auto [tx, ty, tw, th] = RunBox(*run);

    if (elements.empty()) {
        elements.push_back(MakeText(*run, pageHeight));
        x = tx;
        y = ty;
        width = WholeSize(tw);
        height = WholeSize(th);
        dim = th;
        return true;
    }
    if (!TakesRun(x, y, width, height, dim, tx, ty, tw, th))
        return false;
    appendRun(run, pageHeight);
    return true;
}

void TextBlock::appendRun(TextCollect* run, double pageHeight)
{
    const auto [tx, ty, tw, th] = RunBox(*run);
    elements.push_back(MakeText(*run, pageHeight));
    dim = safemath::TruncAbs(th);
    if (tx < x) {
        width += x - tx;
        x = tx;
    }
    if (x + width < tx + tw)
        width = tx + tw - x;
    if (ty < y) {
        height += y - ty;
        y = ty;
    }
    if (y + height < ty + th)
        height = ty + th - y;
    width = WholeSize(width);
    height = WholeSize(height);
}

bool TextBlock::EatBlock(Block* other)
{
    if (!Absorb(other))
        return false;
    SortElements();
    return true;
}

void TextBlock::SortElements()
{
    SortTexts(elements);
    cursor = elements.size();
}

bool TextBlock::Absorb(Block* other)
{
    auto* o = dynamic_cast<TextBlock*>(other);
    if (!o || o == this)
        return false;
    elements.insert(elements.end(), std::make_move_iterator(o->elements.begin()),
                    std::make_move_iterator(o->elements.end()));
    o->elements.clear();
    o->cursor = 0;
    cursor = elements.size();

    if (o->x < x) {
        width = std::max(x + width - o->x, o->width);
        x = o->x;
    } else if (o->x + o->width > x + width) {
        width = o->x + o->width - x;
    }
    if (o->y < y) {
        height = std::max(y + height - o->y, o->height);
        y = o->y;
    } else if (o->y + o->height > y + height) {
        height = o->y + o->height - y;
    }
    return true;
}

void TextBlock::parserLatinWords()
{
    SortTexts(elements);
    std::vector<std::unique_ptr<Text>> words;
    words.reserve(elements.size());
    std::size_t i = 0;
    while (i < elements.size()) {
        std::unique_ptr<Text> p = std::move(elements[i++]);
        while (i < elements.size() && JoinsWord(*p, *elements[i])) {
            const std::unique_ptr<Text> q = std::move(elements[i++]);
            // Two pieces of a right-to-left word are read from the right.
            if (p->direction == RunDirection::RightToLeft && q->direction == RunDirection::RightToLeft)
                p->text.insert(0, q->text);
            else
                p->text += q->text;
            if (p->direction == RunDirection::Neutral)
                p->direction = q->direction;
            p->width = q->x + q->width - p->x;
        }
        words.push_back(std::move(p));
    }
    elements.swap(words);
    cursor = elements.size();
}

std::unique_ptr<TextBlock> TextBlock::SplitAt(double splitX)
{
    const auto right = [splitX](const std::unique_ptr<Text>& t) { return !(t->x < splitX); };
    const auto count = std::count_if(elements.begin(), elements.end(), right);
    if (count == 0 || count == static_cast<std::ptrdiff_t>(elements.size()))
        return nullptr;
    auto other = std::make_unique<TextBlock>(writer);
    std::vector<std::unique_ptr<Text>> kept;
    kept.reserve(elements.size() - static_cast<std::size_t>(count));
    for (std::unique_ptr<Text>& t : elements)
        (right(t) ? other->elements : kept).push_back(std::move(t));
    elements.swap(kept);
    other->dim = dim;
    other->column = column;
    other->rowBand = rowBand;
    for (TextBlock* b : {this, other.get()}) {
        double left = b->elements.front()->x, bottom = b->elements.front()->y;
        double rightEdge = left + b->elements.front()->width;
        double top = bottom + b->elements.front()->height;
        for (const auto& t : b->elements) {
            left = std::min(left, t->x);
            bottom = std::min(bottom, t->y);
            rightEdge = std::max(rightEdge, t->x + t->width);
            top = std::max(top, t->y + t->height);
        }
        b->x = left;
        b->y = bottom;
        b->width = WholeSize(rightEdge - left);
        b->height = WholeSize(top - bottom);
        b->SortElements();
    }
    return other;
}

void TextBlock::CombineElements()
{
    if (elements.size() < 2)
        return;
    Text* first = elements.front().get();
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const Text* q = elements[i].get();
        first->text += q->text;
        first->width = q->x + q->width - first->x;
    }
    elements.resize(1);
    cursor = elements.size();
}

void TextBlock::moveX(double dx)
{
    for (const auto& t : elements)
        t->x += dx;
}

void TextBlock::moveY(double dy)
{
    for (const auto& t : elements)
        t->y += dy;
}

void TextBlock::destory()
{
    elements.clear();
    cursor = 0;
}
