/*
 * Polls a message callback on a timer that starts with the object and shows the last answer as the
 * pill's text.
 */
#include "Tray/FinishingPillModel.h"

namespace orvane {

using namespace Qt::StringLiterals;

FinishingPillModel::FinishingPillModel(std::function<std::optional<QString>()> message, QObject* parent)
    : QObject(parent),
      m_message(std::move(message))
{
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &FinishingPillModel::tick);
    m_tick.start();
}

QString FinishingPillModel::text() const
{
    return m_snapshot.value_or(u"Lagrer"_s);
}

void FinishingPillModel::tick()
{
    // An empty callback or a missing message clears the snapshot, which brings "Lagrer" back.
    m_snapshot = m_message ? m_message() : std::nullopt;
    Q_EMIT ticked();
}

} // namespace orvane
