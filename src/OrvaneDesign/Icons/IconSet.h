#pragma once

#include <QString>
#include <QStringList>

namespace orvane {

// The symbols the views name ("mic.fill", "doc.text", …) and the bundled
// icon drawn for each. The icons are files of the Breeze icon theme that the
// build copies into the module's resources.
struct IconSet {
    // The resource path of the symbol's icon; empty for a name the set does
    // not hold.
    static QString resourcePath(QStringView symbol);
    // Every symbol name the set holds, in the table's order.
    static QStringList symbols();
};

} // namespace orvane
