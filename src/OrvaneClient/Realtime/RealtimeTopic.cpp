/*
 * Translates topic texts to cases and back without loss: a text outside the three known ones is
 * kept, so rawValue returns it unchanged.
 */
#include "OrvaneClient/Realtime/RealtimeTopic.h"

#include <QHashFunctions>

namespace orvane {

RealtimeTopic RealtimeTopic::fromRawValue(const QString& text)
{
    if (text == QLatin1String("sessions"))
        return sessions;
    if (text == QLatin1String("folders"))
        return folders;
    if (text == QLatin1String("shares"))
        return shares;
    // "Sessions" with a capital ends up here too.
    RealtimeTopic topic(unknown);
    topic.m_unknownText = text;
    return topic;
}

QString RealtimeTopic::rawValue() const
{
    switch (m_case) {
    case sessions:
        return QStringLiteral("sessions");
    case folders:
        return QStringLiteral("folders");
    case shares:
        return QStringLiteral("shares");
    case unknown:
        break;
    }
    return m_unknownText;
}

QList<RealtimeTopic> RealtimeTopic::knownTopics()
{
    return {sessions, folders, shares};
}

// The text is hashed along with the case so that different unknown topics spread out; equal topics
// hash alike.
size_t qHash(const RealtimeTopic& topic, size_t seed) noexcept
{
    return qHashMulti(seed, int(topic.kind()), topic.rawValue());
}

} // namespace orvane
