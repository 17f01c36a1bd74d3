/*
 * Builds one page of the list from the server's envelope, reading each key through a WireObject
 * and each item through SessionListItem::fromJson.
 */
#include "OrvaneClient/Presentation/SessionListPage.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

SessionListPage SessionListPage::fromEnvelope(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionListPage page;
    page.items = o.requiredList<SessionListItem>(QStringLiteral("items"), &SessionListItem::fromJson);
    page.total = o.requiredInt64(QStringLiteral("total"));
    page.hasMore = o.requiredBool(QStringLiteral("has_more"));
    return page;
}

} // namespace orvane
