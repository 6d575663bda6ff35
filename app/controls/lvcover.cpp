/*
 * Paints the cover shown over an empty file list: a grey background, the picture, a grey frame and
 * three localised hints in their boxes. Place maps rectangles from the 877 x 404 design into
 * widget coordinates, so the picture, the hot area and the hint boxes all scale and centre
 * together. Mouse moves switch to a pointing cursor over the hot area. A left press there, once a
 * target and message are set, sends message_ with code 201 to the target. A WM_RELOAD_LANGUAGE
 * window message reloads the hints and repaints.
 */
#include "app/controls/lvcover.h"

#include "app/controls/drawutil.h"
#include "app/controls/langstring.h"
#include "app/controls/windowmessage.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The first parameter of the message sent on a press in the hot area.
constexpr int kAddFilesCode = 201;
// The hints' string ids and the left edges of their boxes; every box starts
// at y 265 and is 240 x 150.
constexpr int kHintIds[3] = {171, 172, 173};
constexpr int kHintLeft[3] = {25, 335, 620};
// The add-files area of the picture's design.
const QRect kHotArea(QPoint(81, 122), QPoint(202, 252));

} // namespace

CLvCover::CLvCover(const QString& programFolder, QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    picture_.load(QDir(programFolder).filePath(QStringLiteral("lv_cover.png")));
    LoadHints();
}

QRect CLvCover::Place(const QRect& designed) const
{
    const QSize design = DesignSize();
    // One factor for both axes keeps the design's proportions, and the 1.0 cap keeps it from
    // growing past its design size. Example: on an 877 x 202 cover, the scale is min(1, 1, 0.5) =
    // 0.5 and left is (877 - 438.5) / 2 = 219.25, so the hot area's left edge 81 lands at 219.25 +
    // 40.5 = 259.75 before toRect rounds it.
    const double scale = std::min({1.0, static_cast<double>(width()) / design.width(),
                                   static_cast<double>(height()) / design.height()});
    const double left = (width() - design.width() * scale) / 2.0;
    const double top = (height() - design.height() * scale) / 2.0;
    return QRectF(left + designed.x() * scale, top + designed.y() * scale, designed.width() * scale,
                  designed.height() * scale)
        .toRect();
}

QRect CLvCover::HotRect() const
{
    return Place(kHotArea);
}

QRect CLvCover::HintArea(int index) const
{
    // An index outside 0 to 2 gives an empty rectangle.
    return index >= 0 && index < 3 ? Place(QRect(kHintLeft[index], 265, 240, 150)) : QRect();
}

QFont CLvCover::HintFont()
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}

void CLvCover::SetTarget(QObject* target, unsigned message)
{
    target_ = target;
    message_ = message;
}

void CLvCover::LoadHints()
{
    for (int i = 0; i < 3; ++i)
        hints_[i] = GetLangString(kHintIds[i]);
}

void CLvCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The fill comes first, so any part of the widget the scaled picture leaves uncovered shows
    // grey.
    painter.fillRect(rect(), QColor(0xE9, 0xE9, 0xE9));
    if (!picture_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture fills the placed design rectangle, the same mapping used for the hot area
        // and the hints, so they stay aligned on it.
        painter.drawPixmap(Place(QRect(QPoint(0, 0), DesignSize())), picture_);
    }
    const QColor frame(0xB8, 0xB8, 0xB8);
    // The frame goes over the picture and spans the whole widget, not just the placed picture.
    Draw3dRect(painter, rect(), frame, frame);

    painter.setFont(HintFont());
    painter.setPen(QColor(0x61, 0x61, 0x61));
    // The hints are drawn even when the picture failed to load.
    for (int i = 0; i < 3; ++i)
        painter.drawText(HintArea(i), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hints_[i]);
}

void CLvCover::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor follows the hot area whether or not a target has been set.
    setCursor(HotRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CLvCover::mousePressEvent(QMouseEvent* event)
{
    // Without a target or a message, a press in the hot area goes to the base handler like any
    // other press.
    if (event->button() == Qt::LeftButton && HotRect().contains(event->position().toPoint())
        && target_ && message_) {
        // The press opens the owner's file dialog and ends with it: it is
        // consumed, so that nothing under the cover (the window's drag) acts
        // on a press whose button went up while the dialog was open.
        event->accept();
        SendWindowMessage(target_, message_, kAddFilesCode, 0);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool CLvCover::event(QEvent* event)
{
    // A language reload arrives as a window message event and is consumed here; every other event
    // goes to QWidget.
    if (const WindowMessage* message = AsWindowMessage(event)) {
        if (message->message() == WM_RELOAD_LANGUAGE) {
            LoadHints();
            update();
            return true;
        }
    }
    return QWidget::event(event);
}
