#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QQuickWindow;

namespace orvane::test {

enum class ViewScheme { light, dark };

// Applies a colour scheme the way the application does: the desktop palette
// and the design tokens together, so controls and tokens agree.
void applyViewScheme(ViewScheme scheme);

// The animations of this thread that are running now, the QML timers'
// own left out.
int runningAnimations();

// Draws the window until its animations have ended and two frames in a row
// agree (a page laid out for a new width can change height and be placed
// again) and returns the last one; a null image when the window stops
// drawing.
QImage settledFrame(QQuickWindow& window);

struct ViewShotSize {
    QString name;
    QSize size;
};

// The two sizes every view is looked at in: a narrow window and a large one.
inline const ViewShotSize smallWindow{QStringLiteral("small"), QSize(560, 640)};
inline const ViewShotSize largeWindow{QStringLiteral("large"), QSize(1600, 1100)};

// Whether each shot's texts must also read well as laid out (see
// textLayoutFaults): nothing overflowing unelided, cut off or drawn over
// another text. Every view is checked; off is for a shot of something
// half-drawn on purpose.
enum class TextLayoutCheck { off, on };

// Writes <screens>/<view>-<light|dark>-<size>.png for both schemes at each
// size, leaves the window in the light scheme, and returns the files written.
// A failure to draw or save, and with the check on a text laid out badly in
// any shot, is a test failure; the files written so far are returned.
QStringList writeViewShots(QQuickWindow& window, const QString& view,
                           const QList<ViewShotSize>& sizes = {smallWindow, largeWindow},
                           TextLayoutCheck check = TextLayoutCheck::on);

// Where the screenshots go: build/screens.
QString screensDirectory();

} // namespace orvane::test
