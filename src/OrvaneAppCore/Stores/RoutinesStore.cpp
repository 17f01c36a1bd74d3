/*
 * Keeps the routine list in step with the server. Each change awaits its request and then runs
 * refresh(), so the rows come from the server's answer and are never edited locally. refresh() is
 * also where pins are pruned, which makes it the common path for organisation switches, retries
 * and changes.
 */
#include "OrvaneAppCore/Stores/RoutinesStore.h"

#include "OrvaneClient/Api/DravikClient.h"

#include <QPointer>

namespace orvane {

const std::array<StoreListRole<Routine>, 4> RoutinesStore::Rows::roles{{
    {"routineID", [](const Routine& r) { return QVariant(r.id); }},
    {"name", [](const Routine& r) { return QVariant(r.name); }},
    {"templateIDs", [](const Routine& r) { return QVariant(r.templateIDs()); }},
    {"deliverLocal", [](const Routine& r) { return QVariant(r.deliverLocal()); }},
}};

// The three callbacks follow a fixed order: items, loaded flag, error text. Swapping two would
// still compile but emit the wrong signal.
RoutinesStore::RoutinesStore(DravikClient& client, Log log, PinnedRoutinesFor pinnedRoutines, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_log(std::move(log)),
      m_pinnedRoutines(std::move(pinnedRoutines)),
      m_routines(decltype(m_routines)::ItemsNotice::onChange,
                 {[this] { Q_EMIT routinesChanged(); }, [this] { Q_EMIT hasEverLoadedChanged(); },
                  [this] { Q_EMIT errorMessageChanged(); }},
                 this)
{
}

void RoutinesStore::reset()
{
    m_routines.reset();
}

QCoro::Task<void> RoutinesStore::refreshForActiveOrg()
{
    co_await refresh();
}

QCoro::Task<void> RoutinesStore::refresh()
{
    const QPointer<RoutinesStore> self(this);
    // The client abandons a request when the organisation changes, so an
    // answer that arrives belongs to this one.
    const std::optional<QString> organisationID = m_client.activeOrganisationID();
    // The organisation was read before this await, so the pins pruned below belong to the one the
    // request was made for. The function passes the rows through unchanged.
    const auto outcome =
        co_await m_routines.load(this, m_client.listRoutines(), [](QList<Routine> routines) { return routines; });
    // Pins are dropped only after a successful load: after a failure the rows are no fresh answer,
    // and pins of existing routines could be lost. The self test comes first because the later
    // ones read members.
    if (self && outcome.kind == decltype(outcome.kind)::loaded && organisationID && self->m_pinnedRoutines)
        self->m_pinnedRoutines(*organisationID).dropMissing(self->routines());
}

QCoro::Task<void> RoutinesStore::retry()
{
    m_routines.beginRetry();
    co_await refresh();
}

QCoro::Task<void> RoutinesStore::create(QString name, QList<RoutineAction> actions)
{
    const QPointer<RoutinesStore> self(this);
    co_await m_client.createRoutine(name, actions);
    // refresh() does not throw, so a normal return means that the server accepted the change, not
    // that the reload worked. The same holds for update() and deleteRoutine().
    if (self)
        co_await self->refresh();
}

QCoro::Task<void> RoutinesStore::update(QString id, QString name, QList<RoutineAction> actions)
{
    const QPointer<RoutinesStore> self(this);
    co_await m_client.updateRoutine(id, name, actions);
    if (self)
        co_await self->refresh();
}

QCoro::Task<void> RoutinesStore::deleteRoutine(QString id)
{
    const QPointer<RoutinesStore> self(this);
    co_await m_client.deleteRoutine(id);
    if (self)
        co_await self->refresh();
}

} // namespace orvane
