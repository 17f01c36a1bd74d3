#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace orvane {

// The document order of each template's "input_schema" keys, learnt from the
// raw template list answer.
struct TemplateFieldOrder {
    // Template id -> schema keys in document order. Never fails: a body that
    // does not parse, or is not an array at the top, gives an empty map.
    static QHash<QString, QStringList> fieldOrder(const QByteArray& body);
};

} // namespace orvane
