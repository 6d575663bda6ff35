// Font metrics of the page walk: a font's name, style, ascent and descent,
// worked out once per document, and the advances of its glyphs.
#include "internal.h"
#include "mupdf_safe.h"
#include "text_chars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace parser_detail {
namespace {

bool ContainsNoCase(const std::string& hay, const char* needle)
{
    const std::size_t n = std::strlen(needle);
    if (n == 0 || hay.size() < n)
        return false;
    for (std::size_t i = 0; i + n <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                            std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// A Type 3 font whose em is within this factor of its size keeps its size.
constexpr float kType3EmBand = 4.0f;
// A letter's usual advance, in em, for a Type 3 font known by its widths.
constexpr float kUsualAdvance = 0.5f;
// The median advance over the bounding box's height, in em, of fonts
// whose bounding box fits their glyphs.
constexpr float kMinBoxAdvance = 0.1f;
constexpr float kMaxBoxAdvance = 2.0f;
// A font of fewer glyphs than this (a dot, a check mark) may well be
// smaller than its size: only one of letters is made smaller.
constexpr std::size_t kMinGlyphsToShrink = 3;

} // namespace

float Type3EmScale(fz_context* ctx, fz_font* font)
{
    if (!font->t3procs)
        return 1.0f;
    // Codes of a Type 3 font are its glyph ids; its widths are the PDF's,
    // in text space.
    std::vector<float> widths;
    for (int code = 0; font->t3widths && code < 256; ++code) {
        const float w = font->t3widths[code];
        if (font->t3procs[code] && std::isfinite(w) && w > 0.0f)
            widths.push_back(w);
    }
    float median = 0.0f;
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
        median = widths[widths.size() / 2];
    }
    const fz_rect box = fz_font_bbox(ctx, font);
    const float height = box.y1 - box.y0;
    float em = 0.0f;
    if (std::isfinite(height) && height > 0.0f &&
        (median == 0.0f ||
         (median >= kMinBoxAdvance * height && median <= kMaxBoxAdvance * height)))
        em = height;
    else if (median > 0.0f)
        em = median / kUsualAdvance;
    if (!(em > 0.0f) || !std::isfinite(em) || (em <= kType3EmBand && em >= 1.0f / kType3EmBand))
        return 1.0f;
    if (em < 1.0f && widths.size() < kMinGlyphsToShrink)
        return 1.0f;
    return em;
}

FontInfo& FontTable::Info(fz_font* font)
{
    auto it = fonts.find(font);
    if (it != fonts.end())
        return it->second;
    FontInfo info;
    const char* raw = fz_font_name(ctx, font);
    std::string name = raw ? raw : "";
    const std::size_t plus = name.find('+');
    if (plus == 6)
        name.erase(0, 7);
    info.family = FontFamilyOf(ctx, font, name);
    info.fixedPitch = fz_font_is_monospaced(ctx, font);
    info.serif = fz_font_is_serif(ctx, font);
    info.name = name;
    info.bold = fz_font_is_bold(ctx, font) || ContainsNoCase(name, "bold") ||
                ContainsNoCase(name, "black") || ContainsNoCase(name, "heavy") ||
                ContainsNoCase(name, "semibold") || ContainsNoCase(name, "demi");
    info.italic = fz_font_is_italic(ctx, font) || ContainsNoCase(name, "italic") ||
                  ContainsNoCase(name, "oblique");
    SafeAscDesc(ctx, font, &info.asc, &info.desc);
    info.emScale = Type3EmScale(ctx, font);
    if (const int space = SafeEncodeCharacter(ctx, font, ' '); space > 0)
        info.space = SafeAdvance(ctx, font, space, 0, info.emScale);
    info.namedChars = NamedGlyphChars(ctx, font);
    auto res = fonts.emplace(fz_keep_font(ctx, font), std::move(info));
    return res.first->second;
}

float FontTable::MeasureAdvance(FontInfo& info, fz_font* font, int gid, int wmode)
{
    if (gid < 0 || gid > 0x10FFFF)
        return 0.0f;
    auto& cache = info.advance[wmode];
    if (static_cast<std::size_t>(gid) >= cache.size())
        cache.resize(static_cast<std::size_t>(gid) + 1, std::nanf(""));
    float& a = cache[static_cast<std::size_t>(gid)];
    if (std::isnan(a))
        a = SafeAdvance(ctx, font, gid, wmode, info.emScale);
    return a;
}

float NoWidthAdvance(fz_font* font, int gid, float step, int ucs)
{
    if (font->width_table && gid >= 0 && gid < font->width_count &&
        font->width_table[gid] > 0)
        return font->width_table[gid] / 1000.0f;
    if (step > 0.0f && step <= 1.2f)
        return step;
    return IsCjk(ucs) ? 1.0f : 0.0f;
}

} // namespace parser_detail
