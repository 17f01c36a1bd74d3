#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// What a session's input is. Unlike the status words it keeps no text: every
// word it does not know reads as unknown.
class PrimaryInputKind {
public:
    enum Case { recording, audioFile, document, text, url, unknown };

    PrimaryInputKind(Case c = unknown) : m_case(c) {}

    // Exact match, letter case included; any other word gives none.
    static std::optional<PrimaryInputKind> fromRawValue(const QString& text);
    // A text is matched exactly and an unmatched one gives unknown; a value
    // that is not a text fails.
    static PrimaryInputKind fromJson(const QJsonValue& value, const QString& path = {});

    Case kind() const { return m_case; }
    QString rawValue() const;
    QJsonValue toJson() const { return rawValue(); }

    friend bool operator==(const PrimaryInputKind&, const PrimaryInputKind&) = default;

private:
    Case m_case;
};

} // namespace orvane
