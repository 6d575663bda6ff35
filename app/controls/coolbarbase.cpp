/*
 * Implements the shared bar behaviour on top of a few virtual button queries (count, area,
 * enabled, code, tooltip id). Those queries drive hit testing, hover tracking, tooltip display and
 * command posting. Hover and press indices are kept here but set by both this code and the
 * subclasses, and captured_ freezes hover while a press is held. Tooltip texts are a vector
 * parallel to the button indices, so InitToolTips must run again whenever the buttons change.
 */
#include "app/controls/coolbarbase.h"

#include "app/controls/bitmaps.h"
#include "app/controls/langstring.h"
#include "app/controls/windowmessage.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The text colour of captions over the bars (COLORREF 0x0099EE).
constexpr unsigned kCaptionColor = 0x0099EE;

} // namespace

CoolBarBase::CoolBarBase(QWidget* parent) : QWidget(parent)
{
    // Without mouse tracking no move events arrive while no button is held, and hover would never
    // change.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CoolBarBase::SetTarget(QObject* target, unsigned message)
{
    target_ = target;
    message_ = message;
}

void CoolBarBase::SetCaption(const QString& text, int x, int y)
{
    caption_ = text;
    captionPos_ = QPoint(x, y);
    update();
}

void CoolBarBase::InitToolTips()
{
    // Rebuilt from scratch with one entry per button; an id of 0 gives an empty entry, so entry i
    // always belongs to button i.
    toolTipTexts_.clear();
    for (int i = 0; i < ButtonCount(); ++i) {
        const int id = ButtonToolTipId(i);
        toolTipTexts_.push_back(id ? GetLangString(id) : QString());
    }
    // Marks the texts as built; CCoolToolBar::DrawBar checks this flag to build them lazily on its
    // first paint.
    toolTips_ = true;
}

QString CoolBarBase::ToolTipText(int index) const
{
    const size_t i = static_cast<size_t>(index);
    // The index >= 0 test comes first, so a negative index never reaches the size_t comparison,
    // where its cast would wrap.
    return index >= 0 && i < toolTipTexts_.size() ? toolTipTexts_[i] : QString();
}

void CoolBarBase::ReloadLanguage()
{
    // Texts first, so that the layout and sizeHint are based on the new strings before
    // updateGeometry and the tooltips use them.
    ReloadTexts();
    InitToolTips();
    updateGeometry();
    update();
}

int CoolBarBase::HitTest(const QPoint& pos, bool enabledOnly) const
{
    // Buttons are tried in index order, so an overlapped point goes to the lower index. Hover and
    // press pass true; release and tooltips pass false, so disabled buttons still show tooltips.
    for (int i = 0; i < ButtonCount(); ++i) {
        if (enabledOnly && !ButtonEnabled(i))
            continue;
        if (ButtonArea(i).contains(pos))
            return i;
    }
    return -1;
}

void CoolBarBase::PostCommand(int index)
{
    // ButtonEnabled is called only after index is known to be non-negative; without a target, a
    // click does nothing at all, not even a repaint.
    if (!target_ || index < 0 || !ButtonEnabled(index))
        return;
    update();
    PostWindowMessage(target_, message_, static_cast<quintptr>(ButtonCode(index)), 0);
}

void CoolBarBase::DrawCaption(QPainter& painter) const
{
    if (caption_.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(ColorFromRef(kCaptionColor));
    // The text box runs from the caption position to the widget's size away, so text beyond the
    // bar's edge is clipped.
    painter.drawText(QRect(captionPos_, size()), Qt::AlignLeft | Qt::AlignTop, caption_);
}

void CoolBarBase::mouseMoveEvent(QMouseEvent* event)
{
    // While a press is held, hover stays on what it was, so the pressed image is not swapped for a
    // hover image.
    if (captured_)
        return;
    const int hit = HitTest(event->position().toPoint(), true);
    if (hit != hover_) {
        hover_ = hit;
        update();
    }
}

void CoolBarBase::leaveEvent(QEvent* event)
{
    // Leaving clears hover only when no press is held, for the same reason as in mouseMoveEvent.
    if (!captured_ && hover_ != -1) {
        hover_ = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

bool CoolBarBase::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Before InitToolTips has run, every position counts as a miss, so no tooltip appears.
        const int hit = toolTips_ ? HitTest(help->pos(), false) : -1;
        const size_t index = static_cast<size_t>(hit);
        // Both a miss and an empty text hide any shown tooltip; the event is still reported
        // handled so QWidget adds nothing of its own.
        if (hit < 0 || index >= toolTipTexts_.size() || toolTipTexts_[index].isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Passing the button's area makes the tooltip hide once the mouse leaves that button.
        QToolTip::showText(help->globalPos(), toolTipTexts_[index], this, ButtonArea(hit));
        return true;
    }
    // Only WM_RELOAD_LANGUAGE is consumed here; every other message and event goes on to QWidget.
    if (const WindowMessage* message = AsWindowMessage(event)) {
        if (message->message() == WM_RELOAD_LANGUAGE) {
            ReloadLanguage();
            return true;
        }
    }
    return QWidget::event(event);
}
