// The cover laid over the empty file list: a picture with three numbered
// hints, and a hot area over the picture's add-files button that asks the
// owner to add files, as the tool bar's Add PDF button does. The cover takes
// whatever size the list has.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CLvCover : public QWidget {
    Q_OBJECT
public:
    // Loads "lv_cover.png" from `programFolder`; without it the cover shows
    // its background, frame and hints.
    CLvCover(const QString& programFolder, QWidget* parent = nullptr);

    // Where the add-files command goes; nothing is sent before it is set.
    void SetTarget(QObject* target, unsigned message);

    // The picture is laid out for this size; a cover of another size shows
    // it scaled by one factor to fit (never enlarged) and centred, its hot
    // area and hints with it.
    static QSize DesignSize() { return QSize(877, 404); }
    // The area that adds files, in the cover's coordinates.
    QRect HotRect() const;

    bool HasPicture() const { return !picture_.isNull(); }
    // The numbered hint `index` (0 to 2) as the cover draws it.
    QString Hint(int index) const { return index >= 0 && index < 3 ? hints_[index] : QString(); }
    // Where hint `index` is drawn (word-wrapped, centred at its top), in the
    // cover's coordinates, and the font it is drawn with.
    QRect HintArea(int index) const;
    static QFont HintFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void LoadHints();
    // A rectangle of the picture's design in the cover's coordinates.
    QRect Place(const QRect& designed) const;

    QPixmap picture_;
    QPointer<QObject> target_;
    unsigned message_ = 0;
    QString hints_[3];
};
