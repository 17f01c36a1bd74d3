#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// The software-update feed: an RSS 2.0 document whose items each announce
// one release, extended with the feed's own namespace:
//
//   <rss version="2.0" xmlns:orvane="urn:orvane:update-feed:1">
//     <channel>
//       <item>
//         <title>Orvane 1.2.0</title>
//         <link>https://download.orvane.example/linux/1.2.0/</link>
//         <orvane:version>1.2.0</orvane:version>
//         <orvane:channel>beta</orvane:channel>   (absent: the default channel)
//       </item>
//     </channel>
//   </rss>
//
// The link is the release's download page; the application only ever
// opens it in the browser.
struct UpdateFeed {
    static constexpr auto xmlNamespace = "urn:orvane:update-feed:1";

    struct Item {
        QString title;
        QString version;
        // None: the default channel, offered to everyone.
        std::optional<QString> channel;
        QUrl downloadPage;

        friend bool operator==(const Item&, const Item&) = default;
    };

    // A document that is not a well-formed RSS feed.
    class Error : public OrvaneError {
    public:
        explicit Error(QString text) : m_text(std::move(text)) {}
        QString description() const override { return m_text; }

    private:
        QString m_text;
    };

    QList<Item> items;

    // Throws Error for a document that is not well-formed XML or not RSS.
    // Items without a version, or without a web address to download from
    // (http or https: the browser is handed nothing else), are left out.
    static UpdateFeed parse(const QByteArray& document);

    // The newest item of the default channel and of the extra channels
    // allowed; items whose version does not parse are passed over.
    static std::optional<Item> newest(const QList<Item>& items, const QSet<QString>& allowedChannels);

    // Whether the item is a newer version than the installed one; an
    // installed version that does not parse is never offered anything.
    static bool isNewer(const Item& item, const QString& installedVersion);
};

} // namespace orvane
