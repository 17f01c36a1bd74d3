#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace orvane {

// The one rule by which every tolerant status enumeration reads its text:
// lower-case fully, then compare with the wire texts in declaration order.
struct StatusText {
    struct Match {
        // Index of the equal wire text, or -1 for none.
        int index = -1;
        // The lower-cased text (empty for an absent text).
        QString lowered;
    };

    static Match match(const std::optional<QString>& text, std::span<const QStringView> wireTexts);

    // A status read from JSON: a text is matched, anything else counts as an
    // absent text.
    static std::optional<QString> textOf(const QJsonValue& value);

    static bool unknownTextsEqual(const QString& a, const QString& b);
};

} // namespace orvane
