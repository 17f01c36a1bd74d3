/*
 * Turns an RSS document into a list of release items and picks from it the release to offer.
 * parse() walks the XML in one forward pass, hands each item element to readItem(), and throws if
 * the document as a whole is unusable, while an unusable single item is merely dropped. newest()
 * then filters a list by channel and compares versions, and isNewer() compares one item with the
 * installed version. The last two are independent of the parser state, so they work on any list of
 * items. Version text is kept as read and is parsed at each comparison.
 */
#include "Updates/UpdateFeed.h"

#include "OrvaneClient/Config/SemanticVersion.h"

#include <QXmlStreamReader>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s);
}

// Reads one <item>; the reader stands on its start element.
std::optional<UpdateFeed::Item> readItem(QXmlStreamReader& reader)
{
    // Elements are matched by namespace URI, not by prefix, so a feed may bind any prefix to this
    // namespace.
    const QLatin1String ours(UpdateFeed::xmlNamespace);
    UpdateFeed::Item item;
    bool hasVersion = false;
    // The loop ends at the item's end tag, but also on an XML error; parse() tells the two apart
    // afterwards. Each branch must consume its whole element, or the next call would step into
    // that element's children.
    while (reader.readNextStartElement()) {
        const bool own = reader.namespaceUri() == ours;
        const bool plain = reader.namespaceUri().isEmpty();
        // A view into the reader's own buffer, good only until the next read; it is therefore
        // compared before the element text is taken.
        const auto name = reader.name();
        if (plain && name == u"title"_s)
            item.title = reader.readElementText().trimmed();
        else if (plain && name == u"link"_s)
            item.downloadPage = QUrl(reader.readElementText().trimmed(), QUrl::StrictMode);
        else if (own && name == u"version"_s) {
            item.version = reader.readElementText().trimmed();
            // If the element is repeated the last one counts, so an empty repeat makes the item
            // unusable again.
            hasVersion = !item.version.isEmpty();
        } else if (own && name == u"channel"_s) {
            const QString channel = reader.readElementText().trimmed();
            // An empty channel element leaves the channel unset, which puts the item in the
            // default channel rather than in one named "".
            if (!channel.isEmpty())
                item.channel = channel;
        } else
            reader.skipCurrentElement();
    }
    if (!hasVersion || !isWebAddress(item.downloadPage))
        return std::nullopt;
    return item;
}

} // namespace

UpdateFeed UpdateFeed::parse(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    UpdateFeed feed;
    // An empty or broken document and a sound one with another root both land here; hasError()
    // decides which message is thrown.
    if (!reader.readNextStartElement() || reader.name() != u"rss"_s || !reader.namespaceUri().isEmpty()) {
        if (reader.hasError())
            throw Error(u"update feed is not well-formed: %1 (line %2)"_s.arg(reader.errorString(),
                                                                              QString::number(reader.lineNumber())));
        throw Error(u"update feed is not an RSS document"_s);
    }
    bool sawChannel = false;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel"_s || !reader.namespaceUri().isEmpty()) {
            reader.skipCurrentElement();
            continue;
        }
        // Items of several channel elements would be gathered into the same list, in document
        // order.
        sawChannel = true;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item"_s && reader.namespaceUri().isEmpty()) {
                if (std::optional<Item> item = readItem(reader))
                    feed.items << std::move(*item);
            } else
                reader.skipCurrentElement();
        }
    }
    // Past </rss>: anything but the end of the document is an error too.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    // The loops above, and those in readItem(), simply stop on an error, so this is where it
    // surfaces. It must come before the return, since the list may by then hold a half-read item,
    // and before the channel check, so that a syntax error is reported as one.
    if (reader.hasError())
        throw Error(
            u"update feed is not well-formed: %1 (line %2)"_s.arg(reader.errorString(), QString::number(reader.lineNumber())));
    if (!sawChannel)
        throw Error(u"update feed has no channel"_s);
    return feed;
}

// One pass that keeps the best item so far together with its parsed version. With 1.2.0 in the
// default channel and 1.3.0 in "beta", an empty set gives 1.2.0 and a set holding "beta" gives
// 1.3.0. No eligible item gives none.
std::optional<UpdateFeed::Item> UpdateFeed::newest(const QList<Item>& items, const QSet<QString>& allowedChannels)
{
    std::optional<Item> best;
    std::optional<SemanticVersion> bestVersion;
    for (const Item& item : items) {
        if (item.channel && !allowedChannels.contains(*item.channel))
            continue;
        const std::optional<SemanticVersion> version = SemanticVersion::parse(item.version);
        if (!version)
            continue;
        // The comparison is strict, so of two items with equal versions the earlier in the list
        // wins.
        if (!bestVersion || *bestVersion < *version) {
            best = item;
            bestVersion = version;
        }
    }
    return best;
}

// Equal versions give false, and so does a version on either side that does not parse.
bool UpdateFeed::isNewer(const Item& item, const QString& installedVersion)
{
    const std::optional<SemanticVersion> installed = SemanticVersion::parse(installedVersion);
    const std::optional<SemanticVersion> offered = SemanticVersion::parse(item.version);
    return installed && offered && *installed < *offered;
}

} // namespace orvane
