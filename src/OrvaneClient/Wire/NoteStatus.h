#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A state word of the back-end; any word this client does not know is kept,
// lower-cased, in the unknown case.
class NoteStatus {
public:
    enum Case { draft, generating, processing, queued, finalized, failed, cancelled, unknown };

    NoteStatus(Case c = unknown) : m_case(c) {}

    // Lower-cases the text and matches it; no match gives unknown with the
    // lower-cased text, an absent text unknown with the empty text.
    static NoteStatus fromRawValue(const std::optional<QString>& text);
    static NoteStatus unknownWith(const QString& loweredText);

    // Never fails: a value that is not a text reads as unknown with the empty text.
    static NoteStatus fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const { return rawValue(); }

    Case kind() const { return m_case; }
    QString rawValue() const;

    bool isInProgress() const { return m_case == generating || m_case == processing || m_case == queued; }
    bool isSettled() const { return !isInProgress(); }

    friend bool operator==(const NoteStatus& a, const NoteStatus& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
