#include "engine/layout/textblock.h"

#include "engine/layout/iwriter.h"
#include "engine/layout/safemath.h"
#include "engine/layout/utf8.h"
#include "parser/parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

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
bool JoinsWord(const Text& p, const Text& q, const LayoutParams& params)
{
    if (!IsUpright(p) || !IsUpright(q))
        return false;
    if (!(safemath::TruncAbs(p.y - q.y) <= params.wordBaseline * p.fontSize))
        return false;
    // A space drawn between them sets them apart whatever its width, as
    // a run that begins with white space does.
    if (BeginsWithSpace(p.text) || BeginsWithSpace(q.text) || q.spaceBefore)
        return false;
    if (!HeightsClose(p.height, q.height))
        return false;
    return q.x - (p.x + p.width) < params.wordGap * p.fontSize;
}

// The place of a run that a word took last.
struct RunSpan {
    double x, y, width, height;
};

// Whether run q, which follows run `last` in reading order, begins left of
// it, or before its middle and off its line by more than half the larger
// height (see LayoutParams): a run of the next line or a script stacked
// under `last`, where no word goes on.
bool StartsBelow(const RunSpan& last, const Text& q, const LayoutParams& params)
{
    if (q.x < last.x)
        return true;
    return q.x < last.x + params.wordRestartShare * last.width &&
           std::fabs(q.y - last.y) > params.wordRestartLift * std::max(last.height, q.height);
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

bool IsUpright(const Text& t)
{
    return t.matrix[1] == 0.0 && t.matrix[2] == 0.0 && t.matrix[0] > 0.0 && t.matrix[3] > 0.0;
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

bool TextBlock::addElement(TextCollect* run, double pageHeight, const LayoutParams& params)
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
    if (!TakesRun(x, y, width, height, dim, tx, ty, tw, th, params))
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

void TextBlock::SortElements(const LayoutParams& params)
{
    SortTexts(elements, params);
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

void TextBlock::parserLatinWords(const LayoutParams& params)
{
    SortTexts(elements, params);
    std::vector<std::unique_ptr<Text>> words;
    words.reserve(elements.size());
    std::size_t i = 0;
    while (i < elements.size()) {
        std::unique_ptr<Text> p = std::move(elements[i++]);
        // A word goes on to the right: a run that begins left of the run
        // joined last (on the next line), or before its middle a good part
        // of a line above or below it (a script under the one read before
        // it), begins a word of its own.
        RunSpan last{p->x, p->y, p->width, p->height};
        while (i < elements.size() && !StartsBelow(last, *elements[i], params) &&
                                         JoinsWord(*p, *elements[i], params)) {
            const std::unique_ptr<Text> q = std::move(elements[i++]);
            last = RunSpan{q->x, q->y, q->width, q->height};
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

std::unique_ptr<TextBlock> TextBlock::SplitAt(double splitX, const LayoutParams& params)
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
        b->SortElements(params);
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
