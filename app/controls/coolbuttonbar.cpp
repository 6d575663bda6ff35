/*
 * Draws a button strip from four state images cut out of one picture and handles press and release
 * on its buttons. table_ keeps the rectangles as given, which are also the places to copy from in
 * the images. buttons_ is the laid-out copy that carries states and the positions drawn and
 * hit-tested. SetButtons loads the images, copies the rows and calls ReloadTexts, which fetches
 * labels and names and calls LayOut. LayOut widens buttons for their texts and, on a stretching
 * bar, scales them to the bar's width. DrawBar then takes one of two paths, depending on whether
 * the layout still matches the picture.
 */
#include "app/controls/coolbuttonbar.h"

#include "app/controls/bitmaps.h"
#include "app/controls/langstring.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Indexes images_ and kNameInk; the order matches the four rectangles in SetButtons.
enum StateImage { kNormal, kHover, kPressed, kDisabled };

// A button's name lies in a band this far below the button's top and this
// high, in the ink of the state image it is drawn on (the disabled image is
// the marked button: white on blue).
constexpr int kNameTop = 54;
constexpr int kNameHeight = 17;
const QColor kNameInk[4] = {QColor(64, 72, 86), QColor(30, 80, 140), QColor(20, 60, 120), QColor(255, 255, 255)};

QRect ButtonRect(const COOLBARBUTTON& b)
{
    return QRect(b.x, b.y, b.width, b.height);
}

} // namespace

CCoolButtonBar::CCoolButtonBar(QWidget* parent) : CoolBarBase(parent)
{
}

int CCoolButtonBar::ButtonCount() const
{
    return static_cast<int>(buttons_.size());
}

QRect CCoolButtonBar::ButtonArea(int index) const
{
    // No bounds check: CoolBarBase only calls this with indexes below ButtonCount.
    return ButtonRect(buttons_[static_cast<size_t>(index)]);
}

bool CCoolButtonBar::ButtonEnabled(int index) const
{
    // Only state 1 counts as enabled; any other value is disabled.
    return buttons_[static_cast<size_t>(index)].state == 1;
}

int CCoolButtonBar::ButtonCode(int index) const
{
    return buttons_[static_cast<size_t>(index)].code;
}

int CCoolButtonBar::ButtonToolTipId(int index) const
{
    return buttons_[static_cast<size_t>(index)].tooltipId;
}

void CCoolButtonBar::SetButtons(const COOLBARSTATES& states, std::span<const COOLBARBUTTON> buttons,
                                int bitmapId)
{
    // If the picture fails to load, all four images are null; sizeHint is then 0 by 0 and only the
    // texts are drawn.
    const QPixmap picture = LoadBitmapResource(bitmapId);
    const QRect rects[4] = {states.normal, states.hover, states.pressed, states.disabled};
    for (int i = 0; i < 4; ++i)
        images_[i] = picture.isNull() ? QPixmap() : picture.copy(rects[i]);
    table_.assign(buttons.begin(), buttons.end());
    // buttons_ starts as an exact copy; table_ stays untouched and keeps each button's place in
    // the images.
    buttons_ = table_;
    // Old indexes may point past the new buttons or at the wrong buttons, so hover and press are
    // cleared.
    hover_ = pressed_ = -1;
    // The images must be set before this, because LayOut calls sizeHint, which reads the normal
    // image.
    ReloadTexts();
    updateGeometry();
    update();
}

QFont CCoolButtonBar::LabelFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

QFont CCoolButtonBar::NameFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

void CCoolButtonBar::ReloadTexts()
{
    // Both vectors are resized to the button count; an id of 0 leaves the entry empty.
    labels_.assign(table_.size(), QString());
    names_.assign(table_.size(), QString());
    for (size_t i = 0; i < table_.size(); ++i) {
        if (table_[i].nameId != 0)
            names_[i] = GetLangString(table_[i].nameId);
        if (table_[i].labelId != 0)
            labels_[i] = GetLangString(table_[i].labelId);
    }
    LayOut();
}

void CCoolButtonBar::LayOut()
{
    const QFontMetricsF labelMetrics(LabelFont());
    const QFontMetricsF nameMetrics(NameFont());
    // The space a text needs is its advance rounded up plus 5 pixels on either side; for example,
    // an advance of 83.2 needs 84 + 10 = 94. Empty text needs 0 and never widens a button.
    const auto need = [](const QFontMetricsF& metrics, const QString& text) {
        return text.isEmpty() ? 0
                              : static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + kLabelLeft +
                                    kLabelRight;
    };
    // Every button moves right by the widening of all buttons before it. For example, if the first
    // 96-pixel panel button needs 110, it grows by 14 and the second moves from 96 to 110.
    int shift = 0;
    for (size_t i = 0; i < table_.size() && i < buttons_.size(); ++i) {
        const COOLBARBUTTON& given = table_[i];
        COOLBARBUTTON& b = buttons_[i];
        // Each pass starts from the given position and width, so calling LayOut again does not
        // pile up shifts or scaling.
        b.x = given.x + shift;
        b.width = given.width;
        const int wanted = std::max(need(nameMetrics, names_[i]), need(labelMetrics, labels_[i]));
        if (wanted > b.width) {
            shift += wanted - b.width;
            b.width = wanted;
        }
    }
    // sizeHint adds this total to the picture's width, so it must be set before natural is read
    // below.
    widened_ = shift;
    // A stretching bar wider than its natural size moves every button edge
    // in proportion to its place, so that the buttons fill the bar.
    const int natural = sizeHint().width();
    // A natural width of 0 (no picture) never stretches, which also keeps the division in place
    // safe.
    stretched_ = stretch_ && natural > 0 && width() > natural;
    if (!stretched_)
        return;
    const qint64 extra = width() - natural;
    // Each edge moves by its share of the extra width, computed in 64 bits so that x * extra
    // cannot overflow. For example, with natural 192 and width 288, x 96 goes to 144 and x 192 to
    // 288. Widths are differences of placed edges, so truncation leaves no gaps between adjacent
    // buttons.
    const auto place = [&](int x) { return x + static_cast<int>(x * extra / natural); };
    for (COOLBARBUTTON& b : buttons_) {
        const int left = place(b.x);
        b.width = place(b.x + b.width) - left;
        b.x = left;
    }
}

void CCoolButtonBar::SetStretch(bool on)
{
    stretch_ = on;
    LayOut();
    update();
}

// Only a stretching bar depends on its width; a fixed one keeps its layout and widens its
// background in DrawBar instead.
void CCoolButtonBar::resizeEvent(QResizeEvent* event)
{
    CoolBarBase::resizeEvent(event);
    if (stretch_)
        LayOut();
}

QString CCoolButtonBar::Label(int index) const
{
    const size_t i = static_cast<size_t>(index);
    return index >= 0 && i < labels_.size() ? labels_[i] : QString();
}

QString CCoolButtonBar::Name(int index) const
{
    const size_t i = static_cast<size_t>(index);
    return index >= 0 && i < names_.size() ? names_[i] : QString();
}

QRect CCoolButtonBar::NameArea(int index) const
{
    const size_t i = static_cast<size_t>(index);
    if (index < 0 || i >= buttons_.size())
        return QRect();
    const COOLBARBUTTON& b = buttons_[i];
    // The band spans the button's width minus the label margins, clamped at 0 for buttons narrower
    // than 10 pixels.
    return QRect(b.x + kLabelLeft, b.y + kNameTop, qMax(0, b.width - kLabelLeft - kLabelRight), kNameHeight);
}

void CCoolButtonBar::DrawStretched(QPainter& painter, int image, const QRect& from, const QRect& to) const
{
    const QPixmap& picture = images_[image];
    if (picture.isNull())
        return;
    // Kept: kEdge columns at either side (rounded corners, borders) and the
    // middle half of what lies between them (the icon).
    constexpr int kEdge = 8;
    // Narrowing, equal widths or a part with fewer than 4 inner columns is drawn as one scaled
    // copy.
    const int inner = from.width() - 2 * kEdge;
    if (to.width() == from.width() || inner < 4 || to.width() < from.width()) {
        painter.drawPixmap(to, picture, from);
        return;
    }
    // For example, 125 wide drawn into 160 gives inner 109, middle 54, side 27, otherSide 28 and
    // spread 90, split 45 and 45; then 8 + 45 + 54 + 45 + 8 = 160.
    const int middle = inner / 2;
    const int side = (inner - middle) / 2;
    const int otherSide = inner - middle - side;
    const int spread = to.width() - 2 * kEdge - middle;   // for both stretched parts
    const int leftSpread = spread / 2;
    const auto piece = [&](int fromX, int fromW, int toX, int toW) {
        painter.drawPixmap(QRect(toX, to.top(), toW, to.height()), picture,
                           QRect(fromX, from.top(), fromW, from.height()));
    };
    int x = to.left();
    piece(from.left(), kEdge, x, kEdge);
    x += kEdge;
    piece(from.left() + kEdge, side, x, leftSpread);
    x += leftSpread;
    piece(from.left() + kEdge + side, middle, x, middle);
    x += middle;
    piece(from.left() + kEdge + side + middle, otherSide, x, spread - leftSpread);
    x += spread - leftSpread;
    // from.right() + 1 - kEdge is the first of the last kEdge columns of the source.
    piece(from.right() - kEdge + 1, kEdge, x, kEdge);
}

void CCoolButtonBar::DisableButton(int code)
{
    for (COOLBARBUTTON& b : buttons_) {
        if (b.code == code) {
            // Only the first button with this code is changed.
            b.state = 0;
            update();
            return;
        }
    }
}

void CCoolButtonBar::EnableAllButtons()
{
    // Nothing is repainted here, so the caller must call update for the change to show.
    for (COOLBARBUTTON& b : buttons_)
        b.state = 1;
}

QSize CCoolButtonBar::sizeHint() const
{
    return images_[kNormal].isNull() ? QSize(0, 0) : images_[kNormal].size() + QSize(widened_, 0);
}

void CCoolButtonBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBar(painter);
}

void CCoolButtonBar::DrawBar(QPainter& painter)
{
    const QPixmap& normal = images_[kNormal];
    const int w = normal.width();
    const int h = normal.height();
    const int right = width();
    // Once positions differ from the picture, each button is drawn from its own rectangle in
    // table_; nothing outside the buttons is drawn on this path.
    if (widened_ > 0 || stretched_) {
        // Buttons widened for their labels or stretched with the bar: each
        // is drawn from its own part of the images.
        for (size_t i = 0; i < buttons_.size(); ++i) {
            const int index = static_cast<int>(i);
            const COOLBARBUTTON& b = buttons_[i];
            // Pressed wins over everything; hover counts only while nothing is pressed; then
            // disabled, else normal.
            const int image = index == pressed_ ? kPressed
                : index == hover_ && pressed_ < 0 ? kHover
                : b.state == 0                    ? kDisabled
                                                  : kNormal;
            // The normal image is laid under each button first, with the state image drawn over
            // the same target.
            DrawStretched(painter, kNormal, ButtonRect(table_[i]), ButtonRect(b));
            if (image != kNormal)
                DrawStretched(painter, image, ButtonRect(table_[i]), ButtonRect(b));
        }
    } else if (!normal.isNull()) {
        // The first w-6 columns stay where they are, column w-6 is spread over right-w pixels, and
        // 10 columns from w-10 are drawn at right-6. w >= 10 keeps w-10 from going negative.
        if (w < right && w >= 10) {
            // Wider than the picture: its middle column W-6 is repeated and
            // its last columns close the bar at the right edge.
            painter.drawPixmap(0, 0, normal, 0, 0, w - 6, h);
            painter.drawPixmap(QRect(w - 6, 0, right - w, h), normal, QRect(w - 6, 0, 1, h));
            painter.drawPixmap(right - 6, 0, normal, w - 10, 0, 10, h);
        } else {
            painter.drawPixmap(0, 0, normal);
        }
    }

    // The source and target rectangles are the same here, which is valid only when the buttons sit
    // where the picture has them; hence this is used only on the unwidened path.
    const auto copyFrom = [&](int image, const COOLBARBUTTON& b) {
        const QRect r = ButtonRect(b);
        if (!images_[image].isNull())
            painter.drawPixmap(r.topLeft(), images_[image], r);
    };
    if (widened_ == 0 && !stretched_) {
        // The unwidened path shows at most one pressed or hover button, then lays the disabled
        // image over every disabled button.
        if (pressed_ >= 0)
            copyFrom(kPressed, buttons_[static_cast<size_t>(pressed_)]);
        else if (hover_ >= 0)
            copyFrom(kHover, buttons_[static_cast<size_t>(hover_)]);
        for (const COOLBARBUTTON& b : buttons_)
            if (b.state == 0)
                copyFrom(kDisabled, b);
    }

    painter.setFont(LabelFont());
    painter.setPen(Qt::black);
    for (size_t i = 0; i < buttons_.size() && i < labels_.size(); ++i) {
        const COOLBARBUTTON& b = buttons_[i];
        if (labels_[i].isEmpty())
            continue;
        // A label is drawn from 2 pixels below the button's top on one line, indented by
        // kLabelLeft; no right margin is taken off.
        painter.drawText(QRect(b.x + kLabelLeft, b.y + 2, qMax(0, b.width - kLabelLeft), qMax(0, b.height - 2)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, labels_[i]);
    }
    painter.setFont(NameFont());
    for (size_t i = 0; i < buttons_.size() && i < names_.size(); ++i) {
        if (names_[i].isEmpty())
            continue;
        const int index = static_cast<int>(i);
        // The same priority as the images above, so the ink matches the image behind the name.
        const int image = index == pressed_ ? kPressed
            : index == hover_ && pressed_ < 0 ? kHover
            : buttons_[i].state == 0          ? kDisabled
                                              : kNormal;
        painter.setPen(kNameInk[image]);
        painter.drawText(NameArea(index), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, names_[i]);
    }
    DrawCaption(painter);
}

void CCoolButtonBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only enabled buttons can be pressed; a miss sets pressed_ to -1. captured_ is set even then,
    // which freezes hover until release.
    const int hit = HitTest(event->position().toPoint(), true);
    if (hit != pressed_) {
        pressed_ = hit;
        update();
    }
    captured_ = true;
}

void CCoolButtonBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Whichever button the press began on, the command is the one of the
    // button under the mouse now.
    const int hit = HitTest(event->position().toPoint(), false);
    if (hit >= 0) {
        PostCommand(hit);
        if (pressed_ != -1) {
            pressed_ = -1;
            update();
        }
    } else {
        // Releasing outside every button clears hover as well, since no move event follows to
        // clear it.
        hover_ = pressed_ = -1;
        update();
    }
    captured_ = false;
}

void RefreshBarHover(QWidget* bar)
{
    if (!bar)
        return;
    // The synthetic move is sent synchronously in the bar's coordinates; a bar still holding a
    // press ignores it in mouseMoveEvent.
    const QPoint global = QCursor::pos();
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->mapFromGlobal(global)), QPointF(global),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
}
