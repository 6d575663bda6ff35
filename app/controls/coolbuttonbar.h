// A strip cut out of one picture in which each button is a rectangle. The
// picture holds four state images (normal, hover, pressed, disabled) of the
// whole strip; a button shows its rectangle of the image that fits its state.
// A button with a label is widened, when its label needs it, to the label's
// width in the font the bar draws it with (its picture stretched between
// unstretched edges); the buttons after it move right. A button's name is
// drawn centred under its picture, in the ink of the button's state, so that
// it follows the language. A stretching bar shares out what it is wider
// than its natural size among its buttons, each picture stretched beside
// its unstretched edges and middle.
// A click posts the target's message with the button's command code, for the
// enabled button under the mouse when it is released.
#pragma once

#include "app/controls/coolbarbase.h"

#include <QFont>
#include <QPixmap>
#include <QRect>

#include <span>
#include <vector>

struct COOLBARBUTTON {
    int state;       // 1 enabled, 0 disabled
    int code;        // posted as the message's wParam
    int x, y, width, height;
    int tooltipId;   // string id of the tooltip, 0 none
    int labelId;     // string id of the label, 0 none
    int nameId;      // string id of the name under the picture, 0 none
};

// Where the four state images lie in the bar's picture.
struct COOLBARSTATES {
    QRect normal, hover, pressed, disabled;
};

class CCoolButtonBar : public CoolBarBase {
    Q_OBJECT
public:
    explicit CCoolButtonBar(QWidget* parent = nullptr);

    // Cuts the four state images out of picture `bitmapId` and copies the
    // buttons, as many as `buttons` holds, laid out for their labels. Hover
    // and press are reset.
    void SetButtons(const COOLBARSTATES& states, std::span<const COOLBARBUTTON> buttons,
                    int bitmapId);
    // Disables the first button with `code` and repaints.
    void DisableButton(int code);
    // Enables every button (no repaint).
    void EnableAllButtons();
    // Whether the buttons grow with the bar beyond its natural size (off:
    // the bar's last picture column is repeated to its right edge).
    void SetStretch(bool on);

    // The buttons as laid out.
    const std::vector<COOLBARBUTTON>& Buttons() const { return buttons_; }
    // The label of button `index` as drawn; empty when none.
    QString Label(int index) const;
    // The name of button `index` as drawn; empty when none.
    QString Name(int index) const;
    // Where the name of button `index` is drawn, in the bar's coordinates.
    QRect NameArea(int index) const;
    // The size of the normal image widened by the labels, the bar's natural
    // size.
    QSize sizeHint() const override;
    // The font the labels are drawn with.
    static QFont LabelFont();
    // The font the names are drawn with.
    static QFont NameFont();
    // Pixels kept free left and right of a label inside its button.
    static constexpr int kLabelLeft = 5;
    static constexpr int kLabelRight = 5;

protected:
    // Labels from the current language; the buttons are laid out for them.
    void ReloadTexts() override;
    virtual void DrawBar(QPainter& painter);

    int ButtonCount() const override;
    QRect ButtonArea(int index) const override;
    bool ButtonEnabled(int index) const override;
    int ButtonCode(int index) const override;
    int ButtonToolTipId(int index) const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Places the buttons: as given, widened for their texts, and stretched
    // to the bar's width when it stretches.
    void LayOut();
    // Draws the part `from` of a state image into `to`: its edges and its
    // middle (the icon) kept, the parts between them stretched.
    void DrawStretched(QPainter& painter, int image, const QRect& from, const QRect& to) const;

    std::vector<COOLBARBUTTON> table_;     // as given: where the images lie
    std::vector<COOLBARBUTTON> buttons_;   // as laid out, with their states
    std::vector<QString> labels_;
    std::vector<QString> names_;
    int widened_ = 0;                      // pixels added by the labels
    bool stretch_ = false;
    bool stretched_ = false;               // the buttons fill a wider bar
    QPixmap images_[4];   // normal, hover, pressed, disabled
};

// Sends the bar a mouse move at the cursor's place, so that its hover state
// follows the mouse after a menu or a command.
void RefreshBarHover(QWidget* bar);
