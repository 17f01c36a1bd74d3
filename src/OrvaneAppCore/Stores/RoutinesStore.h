#pragma once

#include "OrvaneAppCore/Stores/StoreList.h"
#include "OrvaneAppCore/Stores/StoreListModel.h"

#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineAction.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace orvane {

class DravikClient;

// The organisation's routines in the server's order, with their load state.
// Every change goes to the server and then reloads the whole list. A load
// also forgets the pins of routines that no longer exist, in the pinned
// routines of the organisation it loaded.
//
// Announces the list only when it differs element by element, the flag and
// the text only when they change. Main thread only; the client must outlive
// the store.
class RoutinesStore final : public QObject, public OrgScopedStore {
    Q_OBJECT
    Q_PROPERTY(orvane::StoreListModelBase* routines READ routinesModel CONSTANT)
    Q_PROPERTY(bool hasEverLoaded READ hasEverLoaded NOTIFY hasEverLoadedChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)

public:
    using Log = std::function<void(const QString&)>;
    // The pinned routines of an organisation.
    using PinnedRoutinesFor = std::function<PinnedRoutinesStore(const QString& organisationID)>;

    struct Rows {
        static QString key(const Routine& r) { return r.id; }
        static const std::array<StoreListRole<Routine>, 4> roles;
    };

    // Without pinnedRoutines no pins are kept in step.
    RoutinesStore(DravikClient& client, Log log, PinnedRoutinesFor pinnedRoutines = {}, QObject* parent = nullptr);

    const QList<Routine>& routines() const { return m_routines.items(); }
    bool hasEverLoaded() const { return m_routines.hasEverLoaded(); }
    const std::optional<QString>& errorMessage() const { return m_routines.errorMessage(); }
    ListLoadState loadState() const { return m_routines.loadState(); }
    StoreListModelBase* routinesModel() { return m_routines.model(); }

    // Empty list, flag false, no error text. Loads still running change
    // nothing when they end.
    void reset() override;
    QCoro::Task<void> refreshForActiveOrg() override;

    // Never throws: a failure with an empty list ends in the error text,
    // with rows shown it leaves no trace.
    QCoro::Task<void> refresh();
    QCoro::Task<void> retry();

    // Each sends the caller's values unchanged and, on success, reloads the
    // list before it returns; a failure is thrown and nothing reloads.
    QCoro::Task<void> create(QString name, QList<RoutineAction> actions);
    QCoro::Task<void> update(QString id, QString name, QList<RoutineAction> actions);
    QCoro::Task<void> deleteRoutine(QString id);

Q_SIGNALS:
    void routinesChanged();
    void hasEverLoadedChanged();
    void errorMessageChanged();

private:
    QString errorText() const { return errorMessage().value_or(QString()); }

    DravikClient& m_client;
    Log m_log;
    PinnedRoutinesFor m_pinnedRoutines;
    StoreList<Routine, Rows> m_routines;
};

} // namespace orvane
