#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A state word of the back-end; any word this client does not know is kept,
// lower-cased, in the unknown case.
class SessionStatus {
public:
    enum Case { recording, processing, failed, done, transcribed, empty, unknown };

    SessionStatus(Case c = unknown) : m_case(c) {}

    // Lower-cases the text and matches it; no match gives unknown with the
    // lower-cased text, an absent text unknown with the empty text.
    static SessionStatus fromRawValue(const std::optional<QString>& text);
    static SessionStatus unknownWith(const QString& loweredText);

    // Never fails: a value that is not a text reads as unknown with the empty text.
    static SessionStatus fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const { return rawValue(); }

    Case kind() const { return m_case; }
    QString rawValue() const;

    // Every value but recording and processing; unknown counts as settled.
    bool isSettled() const { return m_case != recording && m_case != processing; }

    friend bool operator==(const SessionStatus& a, const SessionStatus& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
