/*
 * Shared helpers for the controls tests. A receiver keeps every window message sent to it, and a
 * language lookup turns each id into "text <id>". Grab and the colour counters let tests check
 * rendered pixels. A global test environment creates the QApplication with the Fusion style before
 * any test runs.
 */
#include "app/controls/tests/qtenv.h"

#include "app/controls/langstring.h"
#include "app/controls/windowmessage.h"
#include "tests/support/qtappenv.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace controlstest {

// Keeps the message number and first parameter of each window message and consumes the event.
// Every other event goes to QObject.
bool MessageReceiver::event(QEvent* event)
{
    if (const WindowMessage* m = AsWindowMessage(event)) {
        messages.emplace_back(m->message(), m->wParam());
        return true;
    }
    return QObject::event(event);
}

void InstallLangStrings()
{
    SetLangStringLookup([](int id) { return QStringLiteral("text %1").arg(id); });
}

QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts only the part of the rect inside the image, so a rect wholly outside counts 0. Only the
// RGB bits are compared; alpha is ignored.
int CountColor(const QImage& image, const QRect& rect, const QColor& color)
{
    const QRgb want = color.rgb();
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF) ? 1 : 0;
    return count;
}

// Requires a non-empty rect lying wholly inside the image, so clipping in CountColor cannot let a
// partly outside rect pass.
bool AllColor(const QImage& image, const QRect& rect, const QColor& color)
{
    return !rect.isEmpty() && image.rect().contains(rect)
        && CountColor(image, rect, color) == rect.width() * rect.height();
}

namespace {

// Fixed pixels: no scaling, one style for every machine.
[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testutil::QtAppEnvironment("controls-test", [] { QApplication::setStyle(QStringLiteral("Fusion")); }));

} // namespace

} // namespace controlstest
