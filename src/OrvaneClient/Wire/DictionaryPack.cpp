/*
 * Converts a pack and its nested corrections between JSON and the struct. Only the id is required
 * at this level; other members fall back to defaults. Writing puts out every member, including
 * those that were defaulted on reading.
 */
#include "OrvaneClient/Wire/DictionaryPack.h"

#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

DictionaryPack DictionaryPack::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    DictionaryPack p;
    p.id = o.requiredString(QStringLiteral("id"));
    p.name = o.string(QStringLiteral("name"), QString());
    p.description = o.string(QStringLiteral("description"), QString());
    p.author = o.string(QStringLiteral("author"), QString());
    // The same fallback icon as the member default in the header.
    p.icon = o.string(QStringLiteral("icon"), QStringLiteral("book"));
    p.version = o.string(QStringLiteral("version"), QString());
    p.terms = o.stringList(QStringLiteral("terms"));
    // Each element is read by PackCorrection's own reader.
    p.corrections = o.list<PackCorrection>(QStringLiteral("corrections"), &PackCorrection::fromJson);
    // Must come after both lists are read, because they supply the fallback: 3 terms and 2
    // corrections without a count give 5. A count that was sent is taken as it is, even if it
    // differs from the lists.
    p.entryCount = o.int64(QStringLiteral("entry_count"), p.terms.size() + p.corrections.size());
    p.isSubscribed = o.boolean(QStringLiteral("is_subscribed"), false);
    return p;
}

QJsonObject DictionaryPack::toJson() const
{
    // Corrections are converted one by one, in list order, while the terms convert in one call
    // below.
    QJsonArray correctionArray;
    for (const PackCorrection& c : corrections)
        correctionArray.append(c.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("description"), description);
    o.insert(QStringLiteral("author"), author);
    o.insert(QStringLiteral("icon"), icon);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("terms"), QJsonArray::fromStringList(terms));
    o.insert(QStringLiteral("corrections"), correctionArray);
    o.insert(QStringLiteral("entry_count"), entryCount);
    o.insert(QStringLiteral("is_subscribed"), isSubscribed);
    return o;
}

} // namespace orvane
