#pragma once

#include <QList>
#include <QString>

namespace orvane {

// A topic of "user_data_changed". Topics this client does not know keep
// their text, compared case-sensitively.
class RealtimeTopic {
public:
    enum Case { sessions, folders, shares, unknown };

    RealtimeTopic(Case c = unknown) : m_case(c) {}
    static RealtimeTopic fromRawValue(const QString& text);

    Case kind() const { return m_case; }
    QString rawValue() const;
    bool isKnown() const { return m_case != unknown; }

    // sessions, folders, shares, in this order.
    static QList<RealtimeTopic> knownTopics();

    friend bool operator==(const RealtimeTopic&, const RealtimeTopic&) = default;

private:
    Case m_case;
    QString m_unknownText;
};

size_t qHash(const RealtimeTopic& topic, size_t seed = 0) noexcept;

} // namespace orvane
