#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A state word of the back-end; any word this client does not know is kept,
// lower-cased, in the unknown case.
class InputStatus {
public:
    enum Case { active, paused, processing, transcribed, completed, failed, cancelled, purged, unrecoverable, unknown };

    InputStatus(Case c = unknown) : m_case(c) {}

    // Lower-cases the text and matches it; no match gives unknown with the
    // lower-cased text, an absent text unknown with the empty text.
    static InputStatus fromRawValue(const std::optional<QString>& text);
    static InputStatus unknownWith(const QString& loweredText);

    // Never fails: a value that is not a text reads as unknown with the empty text.
    static InputStatus fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const { return rawValue(); }

    Case kind() const { return m_case; }
    QString rawValue() const;

    bool isTranscribed() const { return m_case == transcribed || m_case == completed; }
    bool hasTranscript() const { return isTranscribed() || m_case == purged || m_case == unrecoverable; }
    // Every value but active, paused and processing; unknown counts as settled.
    bool isSettled() const { return m_case != active && m_case != paused && m_case != processing; }

    friend bool operator==(const InputStatus& a, const InputStatus& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
