#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A state word of the back-end; any word this client does not know is kept,
// lower-cased, in the unknown case.
class JobStatus {
public:
    enum Case { running, queued, completed, failed, cancelled, unknown };

    JobStatus(Case c = unknown) : m_case(c) {}

    // Lower-cases the text and matches it; no match gives unknown with the
    // lower-cased text, an absent text unknown with the empty text.
    static JobStatus fromRawValue(const std::optional<QString>& text);
    static JobStatus unknownWith(const QString& loweredText);

    Case kind() const { return m_case; }
    QString rawValue() const;

    friend bool operator==(const JobStatus& a, const JobStatus& b);

private:
    Case m_case;
    QString m_unknownText;
};

} // namespace orvane
