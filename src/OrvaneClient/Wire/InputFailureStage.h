#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A state word of the back-end; any word this client does not know is kept,
// lower-cased, in the unknown case.
class InputFailureStage {
public:
    enum Case { capture, transcription, extraction, unknownLegacy, unknown };

    InputFailureStage(Case c = unknown) : m_case(c) {}

    // Lower-cases the text and matches it; no match gives unknown with the
    // lower-cased text, an absent text unknown with the empty text.
    static InputFailureStage fromRawValue(const std::optional<QString>& text);
    static InputFailureStage unknownWith(const QString& loweredText);

    // Never fails: a value that is not a text reads as unknown with the empty text.
    static InputFailureStage fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const { return rawValue(); }

    Case kind() const { return m_case; }
    QString rawValue() const;

    friend bool operator==(const InputFailureStage& a, const InputFailureStage& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
