/*
 * Draws a row of tool buttons, each with its own picture and optional text, and handles press and
 * release on them. defs_ keeps the buttons as given; slots_ is parallel to it and holds each
 * button's state, code, text, cut images and last painted rectangle. Layout is computed while
 * painting: DrawBar walks the buttons left to right and stores each slot's rectangle, and hit
 * tests, tooltips and ButtonRect read those rectangles. ButtonWidth and GetTotalWidth give the
 * same widths, so sizeHint matches what is drawn.
 */
#include "app/controls/cooltoolbar.h"

#include "app/controls/bitmaps.h"
#include "app/controls/langstring.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

enum StateImage { kNormal, kHover, kPressed, kDisabled };

// A button with code -2 takes only its gap; one with -1 shows a picture without text.
// SetAllButtonStates leaves both negative codes alone.
constexpr int kGapCode = -2;
constexpr int kPictureCode = -1;
constexpr int kConvertCode = 301;
// Filled where a picture-only button has no picture.
const QColor kFiller(0xFA, 0xFA, 0xFA);

} // namespace

CCoolToolBar::CCoolToolBar(QWidget* parent)
    : CoolBarBase(parent),
      normalText_(ColorFromRef(0x5F1600)),
      disabledText_(ColorFromRef(0x53001B)),
      hoverText_(ColorFromRef(0x663300)),
      hoverHalo_(ColorFromRef(0xFFFFFF))
{
}

int CCoolToolBar::ButtonCount() const
{
    return static_cast<int>(slots_.size());
}

QRect CCoolToolBar::ButtonArea(int index) const
{
    // slot.rect is set only in DrawBar, so hit testing works on the layout of the last paint.
    return slots_[static_cast<size_t>(index)].rect;
}

bool CCoolToolBar::ButtonEnabled(int index) const
{
    return slots_[static_cast<size_t>(index)].state == 1;
}

int CCoolToolBar::ButtonCode(int index) const
{
    return slots_[static_cast<size_t>(index)].code;
}

int CCoolToolBar::ButtonToolTipId(int index) const
{
    return slots_[static_cast<size_t>(index)].tooltipId;
}

int CCoolToolBar::SetButtons(std::span<const COOLTOOLBUTTON> buttons)
{
    // This call fills defs_ and slots_ with the same number of entries, which the loop below
    // relies on.
    LoadButtonTexts(buttons);
    for (size_t i = 0; i < defs_.size(); ++i) {
        const COOLTOOLBUTTON& def = defs_[i];
        Slot& slot = slots_[i];
        // Each button loads its own picture; a bitmap id of 0 or less, or a non-positive image
        // size, leaves all four state images null.
        const QPixmap picture = def.bitmapId > 0 ? LoadBitmapResource(def.bitmapId) : QPixmap();
        const QPoint at[4] = {{def.normalX, def.normalY}, {def.hoverX, def.hoverY},
                              {def.pressedX, def.pressedY}, {def.disabledX, def.disabledY}};
        for (int k = 0; k < 4; ++k)
            slot.images[k] = picture.isNull() || def.imageWidth <= 0 || def.imageHeight <= 0
                ? QPixmap()
                : picture.copy(QRect(at[k], QSize(def.imageWidth, def.imageHeight)));
        slot.leftCap = def.leftCap;
    }
    updateGeometry();
    update();
    // The result is always 1.
    return 1;
}

void CCoolToolBar::LoadButtonTexts(std::span<const COOLTOOLBUTTON> buttons)
{
    defs_.assign(buttons.begin(), buttons.end());
    // Replacing the slots discards earlier states, rectangles and images.
    slots_.assign(defs_.size(), Slot());
    for (size_t i = 0; i < defs_.size(); ++i) {
        const COOLTOOLBUTTON& def = defs_[i];
        Slot& slot = slots_[i];
        slot.state = def.state;
        slot.code = def.code;
        slot.tooltipId = def.tooltipId;
        slot.text = def.textId > 0 ? GetLangString(def.textId) : QString();
    }
    // pressedDrawn_ is reset too, or a stale index would shift some button's text.
    hover_ = pressed_ = pressedDrawn_ = -1;
}

void CCoolToolBar::ReloadTexts()
{
    // Only texts change here; the new widths take effect through ReloadLanguage's updateGeometry
    // and the rectangles at the next paint.
    for (size_t i = 0; i < defs_.size() && i < slots_.size(); ++i)
        slots_[i].text = defs_[i].textId > 0 ? GetLangString(defs_[i].textId) : QString();
}

QString CCoolToolBar::ButtonText(int code) const
{
    for (const Slot& slot : slots_)
        if (slot.code == code)
            return slot.text;
    return QString();
}

void CCoolToolBar::EnableButton(int code)
{
    for (Slot& slot : slots_) {
        if (slot.code == code) {
            slot.state = 1;
            update();
            return;
        }
    }
}

void CCoolToolBar::SetButtonState(int code, int state)
{
    for (Slot& slot : slots_) {
        if (slot.code == code) {
            slot.state = state;
            update();
            return;
        }
    }
}

void CCoolToolBar::SetAllButtonStates(int state)
{
    // Every button with a non-negative code changes, then one repaint covers them all.
    for (Slot& slot : slots_)
        if (slot.code >= 0)
            slot.state = state;
    update();
}

int CCoolToolBar::ButtonState(int code) const
{
    for (const Slot& slot : slots_)
        if (slot.code == code)
            return slot.state;
    // Returns -1 when no button has this code.
    return -1;
}

int CCoolToolBar::IsConvertEnabled() const
{
    for (const Slot& slot : slots_)
        if (slot.code == kConvertCode)
            return slot.state;
    // Returns the button's state itself, not a flag, and 0 when there is no convert button.
    return 0;
}

void CCoolToolBar::SetFontSize(double pixels)
{
    fontSize_ = pixels;
    updateGeometry();
    update();
}

void CCoolToolBar::SetFontFace(const QString& face)
{
    fontFace_ = face;
    updateGeometry();
    update();
}

QString CCoolToolBar::GetFontFace() const
{
    return fontFace_.isEmpty() ? QStringLiteral("Tahoma") : fontFace_;
}

double CCoolToolBar::GetFontSize() const
{
    // A font size of 0 or less falls back to 14; the result is scaled, so for example scale_ 1.5
    // with no size set gives 21.
    return scale_ * (fontSize_ > 0 ? fontSize_ : 14.0);
}

QFont CCoolToolBar::TextFont() const
{
    QFont font(GetFontFace());
    font.setStyleHint(QFont::SansSerif);
    // Rounded to whole pixels and kept at least 1, since pixel sizes below 1 are not accepted.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(GetFontSize()))));
    return font;
}

QSize CCoolToolBar::TextSize(const QString& text) const
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(TextFont());
    // The text width gets one extra pixel before rounding up; an advance of 40.2 gives 42.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text) + 1)),
            static_cast<int>(std::ceil(metrics.height()))};
}

int CCoolToolBar::ButtonWidth(const COOLTOOLBUTTON& def, const Slot& slot) const
{
    // A gap button's width is 0 here; its gap is added by the callers like every other button's.
    if (def.code == kGapCode)
        return 0;
    if (def.code == kPictureCode && slot.images[kNormal].isNull())
        return def.leftCap;
    if (def.code == kPictureCode || slot.text.isEmpty())
        return def.imageWidth;
    // For example, a 72-pixel add button whose text needs 60 is 132 wide.
    return def.imageWidth + TextSize(slot.text).width();
}

int CCoolToolBar::GetTotalWidth() const
{
    int total = 0;
    for (size_t i = 0; i < defs_.size(); ++i)
        total += defs_[i].gap + ButtonWidth(defs_[i], slots_[i]);
    return total;
}

QSize CCoolToolBar::sizeHint() const
{
    int height = 0;
    for (const COOLTOOLBUTTON& def : defs_)
        height = std::max(height, def.imageHeight);
    return {GetTotalWidth(), height};
}

QRect CCoolToolBar::ButtonRect(int code) const
{
    for (const Slot& slot : slots_)
        if (slot.code == code)
            return slot.rect;
    return {};
}

void CCoolToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBar(painter);
}

void CCoolToolBar::DrawBar(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = TextFont();
    const QFontMetricsF metrics(font);
    int x = 0;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const COOLTOOLBUTTON& def = defs_[i];
        Slot& slot = slots_[i];
        const int index = static_cast<int>(i);
        if (def.code == kGapCode) {
            x += def.gap;
            continue;
        }
        // Unlike the button bar, hover shows even while another button is pressed, and a disabled
        // button only gets its disabled image while neither pressed nor hovered.
        const QPixmap& image = index == pressed_ ? slot.images[kPressed]
                             : index == hover_   ? slot.images[kHover]
                             : slot.state == 1   ? slot.images[kNormal]
                                                 : slot.images[kDisabled];
        const bool withText = def.code != kPictureCode && !slot.text.isEmpty();
        const int width = ButtonWidth(def, slot);
        const int h = def.imageHeight;
        if (withText && !image.isNull()) {
            // Caps copied as they are, the middle stretched between them.
            const int left = std::clamp(def.leftCap, 0, def.imageWidth);
            const int right = std::clamp(def.rightCap, 0, def.imageWidth - left);
            const int middle = def.imageWidth - left - right;
            painter.drawPixmap(x, 0, image, 0, 0, left, h);
            if (middle > 0)
                painter.drawPixmap(QRect(x + left, 0, width - left - right, h), image,
                                   QRect(left, 0, middle, h));
            painter.drawPixmap(x + width - right, 0, image, def.imageWidth - right, 0, right, h);
        } else if (def.code == kPictureCode && image.isNull()) {
            painter.fillRect(QRect(x, 0, def.leftCap, h), kFiller);
        } else if (!image.isNull()) {
            painter.drawPixmap(x, 0, image);
        }
        // Gap buttons skip this line, so their rectangles keep whatever they had.
        slot.rect = QRect(x, 0, width, h);

        if (withText) {
            const QSize textSize = TextSize(slot.text);
            // The text is centred vertically in the image height and moved by textOffsetY_.
            double top = textSize.height() > 0 ? (h - textSize.height()) / 2.0 + textOffsetY_
                                               : h / 2.0 - 6;
            // The text starts at the left cap's width, so leftCap also sets the text's indent.
            double left = x + def.leftCap;
            // Only the button under the held press has its text pushed one pixel down and right.
            if (index == pressedDrawn_) {
                left += 1;
                top += 1;
            }
            const QPointF baseline(left, top + metrics.ascent());
            if (index == hover_) {
                // A halo one pixel down and right, the text over it.
                QPainterPath path;
                path.addText(baseline, font, slot.text);
                painter.fillPath(path.translated(1, 1), hoverHalo_);
                painter.fillPath(path, hoverText_);
            } else {
                QColor color = normalText_;
                if (slot.state != 1) {
                    color = disabledText_;
                    // Disabled text is drawn translucent (alpha 150) in its own colour.
                    color.setAlpha(150);
                }
                painter.setFont(font);
                painter.setPen(color);
                painter.drawText(baseline, slot.text);
            }
        }
        x += width + def.gap;
    }
    // The tooltips are built on the first paint, after the buttons and their tooltip ids are in
    // place.
    if (!toolTips_)
        InitToolTips();
    DrawCaption(painter);
}

void CCoolToolBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = HitTest(event->position().toPoint(), true);
    const bool changed = hit != pressed_;
    // pressedDrawn_ follows the press, so a miss or a disabled button leaves no text shifted.
    pressed_ = pressedDrawn_ = hit;
    if (changed)
        update();
    captured_ = true;
}

void CCoolToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared first, so the repaint below draws all texts unshifted.
    pressedDrawn_ = -1;
    const bool hadPressed = pressed_ != -1;
    const int hit = HitTest(event->position().toPoint(), false);
    if (hit >= 0)
        PostCommand(hit);
    else
        hover_ = -1;
    pressed_ = -1;
    // Repaints only when a press was shown, as only then does the picture change.
    if (hadPressed)
        update();
    captured_ = false;
}

