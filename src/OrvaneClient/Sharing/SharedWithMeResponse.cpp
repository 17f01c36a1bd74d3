/*
 * Reads and writes one page of shared notes, handing each entry to SharedNoteItem's own
 * conversion.
 */
#include "OrvaneClient/Sharing/SharedWithMeResponse.h"

#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

SharedWithMeResponse SharedWithMeResponse::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SharedWithMeResponse page;
    page.items = o.list<SharedNoteItem>(QStringLiteral("items"), &SharedNoteItem::fromJson);
    // The items must be read first, since their count is the default for the total: three items
    // without a total give 3.
    page.total = o.int64(QStringLiteral("total"), page.items.size());
    return page;
}

QJsonObject SharedWithMeResponse::toJson() const
{
    QJsonArray array;
    for (const SharedNoteItem& item : items)
        array.append(item.toJson());
    return QJsonObject{{QStringLiteral("items"), array}, {QStringLiteral("total"), total}};
}

} // namespace orvane
