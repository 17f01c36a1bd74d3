#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// What a share points at; any other text is kept, lower-cased, in unknown.
class ShareTargetType {
public:
    enum Case { publicLink, organisation, group, user, email, unknown };

    ShareTargetType(Case c = unknown) : m_case(c) {}

    static ShareTargetType fromRawValue(const std::optional<QString>& text);
    static ShareTargetType unknownWith(const QString& loweredText);
    // Never fails: a value that is not a text reads as unknown with the empty text.
    static ShareTargetType fromJson(const QJsonValue& value, const QString& path = {});

    Case kind() const { return m_case; }
    QString rawValue() const;
    QJsonValue toJson() const { return rawValue(); }

    friend bool operator==(const ShareTargetType& a, const ShareTargetType& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
