#include "engine/writers/linefit.h"

#include "engine/layout/utf8.h"
#include "engine/topdf/fontset.h"
#include "engine/topdf/pdfobject.h"

#include <algorithm>
#include <cmath>

namespace {

// A set width up to this part over the page's is left as it is.
constexpr double kFitTolerance = 1.005;
// Text that is scaled is scaled to this part of the page's width: readers
// place scaled glyphs at whole units of their own, which adds up to a
// percent or two over a word.
constexpr double kScaledRoom = 0.98;

} // namespace

LineFit::LineFit() : objects_(std::make_unique<PdfObjectTable>()) {}

LineFit::~LineFit() = default;

double LineFit::advances(const std::string& family, int style, std::string_view text)
{
    auto it = faces_.find(family);
    if (it == faces_.end())
        it = faces_.emplace(family, std::make_unique<TypesetFonts>(*objects_, family)).first;
    double sum = 0;
    for (const wchar_t c : utf8::ToWide(text))
        sum += it->second->glyph(style, static_cast<char32_t>(c)).advance;
    return sum;
}

double LineFit::setWidth(const std::string& family, const std::string& standIn, bool bold, bool italic,
                         std::string_view text, double size)
{
    if (text.empty() || !(size > 0) || !std::isfinite(size))
        return 0;
    const int style = (bold ? 1 : 0) | (italic ? 2 : 0);
    double thousandths = family.empty() ? 0 : advances(family, style, text);
    if (!standIn.empty() && standIn != family)
        thousandths = std::max(thousandths, advances(standIn, style, text));
    return thousandths * size / 1000.0;
}

int LineFit::scalePercent(double setWidth, double pageWidth)
{
    if (!(setWidth > pageWidth * kFitTolerance) || !(pageWidth > 0) || !std::isfinite(setWidth))
        return 100;
    return std::clamp(static_cast<int>(std::floor(100.0 * kScaledRoom * pageWidth / setWidth)), 1, 100);
}
