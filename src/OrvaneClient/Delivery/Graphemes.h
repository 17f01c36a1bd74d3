#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace orvane {

// User-perceived characters of a text, found by ICU's character break rules.
struct Graphemes {
    static QList<QStringView> split(const QString& text);
    // The longest prefix made of whole clusters whose UTF-8 form fits maxBytes.
    static QString prefixWithinUtf8Bytes(const QString& text, qsizetype maxBytes);
};

} // namespace orvane
