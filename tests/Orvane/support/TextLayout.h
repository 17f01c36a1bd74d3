#pragma once

#include <QStringList>

class QQuickWindow;

namespace orvane::test {

// What a reader would find wrong with the texts on screen as the window is
// laid out now: a text whose content runs past its own bounds without being
// elided or wrapped, a text cut off by a clipping ancestor or the window's
// edge (scrolling content cut at its viewport's edge is fine), and two texts
// drawn over each other (an item named "placeholderRow", which stands in for
// a loading row's texts, counts as a text). Only what is shown counts:
// visible, not faded out, not scrolled out of sight. Texts of an open popup
// are compared among themselves, not with the page it covers. A scroll bar
// drawn where its content has nothing to scroll is a fault too. One line per
// fault, naming the texts; empty when the layout reads well.
QStringList textLayoutFaults(QQuickWindow& window);

} // namespace orvane::test
