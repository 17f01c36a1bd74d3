#include "NoteDetail/SessionDetailToolbarModel.h"

namespace orvane {

void SessionDetailToolbarModel::setSnapshot(const Snapshot& snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

void SessionDetailToolbarModel::update(const QUuid& token, const Snapshot& snapshot, Actions actions)
{
    if (m_ownerToken != token)
        return;
    setSnapshot(snapshot);
    m_actions = std::move(actions);
}

void SessionDetailToolbarModel::release(const QUuid& token)
{
    if (m_ownerToken != token)
        return;
    m_ownerToken.reset();
    setSnapshot(Snapshot{});
    m_actions = Actions{};
}

} // namespace orvane
