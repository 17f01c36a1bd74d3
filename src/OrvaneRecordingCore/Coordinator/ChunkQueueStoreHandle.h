#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Storage/ChunkQueueDegradation.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orvane {

class ChunkQueueDatabase;
class ChunkQueueManager;
class StrandedRecordingUploader;

// The application's one holder of the active organisation's chunk queue: an
// organisation-scoped store whose reset closes the previous queue and whose
// reload opens the new one, records why durable storage is impaired and runs
// the recovery of stranded recordings. Main thread only.
class ChunkQueueStoreHandle : public QObject, public OrgScopedStore {
    Q_OBJECT
public:
    // One recovery run over the queue, leaving the given recording alone and
    // asking the validity test while it works.
    using Uploader = std::function<QCoro::Task<void>(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                                     std::function<bool()> isValid)>;
    using Context = std::function<std::optional<std::pair<OrvaneEnvironment, QString>>()>;
    using ActiveRecordingID = std::function<std::optional<QString>()>;
    using IsClientOrgSettled = std::function<bool(const QString& orgID)>;
    using Log = std::function<void(const QString&)>;

    // The application's uploader as the recovery run; its outcome is not
    // used. A run asked for after the uploader is gone does nothing.
    static Uploader recoveryBy(StrandedRecordingUploader& uploader);

    ChunkQueueStoreHandle(ChunkQueueManager& manager, Uploader uploader, Context context, ActiveRecordingID activeRecordingID,
                          IsClientOrgSettled isClientOrgSettled, Log log, QObject* parent = nullptr);

    const std::shared_ptr<ChunkQueueDatabase>& activeQueue() const { return m_activeQueue; }
    const std::optional<ChunkQueueDegradation>& degradation() const { return m_degradation; }
    // True while a reload waits for the live recording to end.
    bool reloadDeferred() const { return m_reloadDeferred; }
    // True while a recovery run this handle started still reads the queue.
    bool recovering() const { return m_recoveryRuns > 0; }

    void reset() override;
    QCoro::Task<void> reload();
    // The organisation-scoped reload: reload().
    QCoro::Task<void> refreshForActiveOrg() override;
    QCoro::Task<void> recoverAfterReconnect();
    // Waits until the open queue holds no audio of the recording to
    // deliver: for the recovery run in flight, then for one run more when
    // some is still there. True when none is left to deliver.
    QCoro::Task<bool> deliverQueued(QString recordingID);
    // Runs a reload that a live recording held back; the application calls it
    // when the recording has ended. Does nothing when none is waiting.
    QCoro::Task<void> reloadIfDeferred();

Q_SIGNALS:
    void degradationChanged();
    // The last recovery run in flight has ended.
    void recoveryRunsEnded();

private:
    void setDegradation(std::optional<ChunkQueueDegradation> value);
    void log(const QString& line) const;
    std::optional<std::pair<OrvaneEnvironment, QString>> currentContext() const;
    QCoro::Task<void> open(OrvaneEnvironment environment, QString orgID);
    QCoro::Task<void> runRecovery(QString orgID);
    static QCoro::Task<void> tracked(QPointer<ChunkQueueStoreHandle> self, QCoro::Task<void> run);
    static QCoro::Task<void> reopenAfterRecovery(QPointer<ChunkQueueStoreHandle> self, OrvaneEnvironment environment,
                                                 QString orgID);
    void closeQueue();
    // Audio of the recording the open queue still has to deliver; an
    // unreadable count, which no run can deliver either, counts as none.
    bool holdsPending(const QString& recordingID) const;

    std::shared_ptr<ChunkQueueDatabase> m_activeQueue;
    std::optional<ChunkQueueDegradation> m_degradation;
    ChunkQueueManager& m_manager;
    Uploader m_uploader;
    Context m_context;
    ActiveRecordingID m_activeRecordingID;
    IsClientOrgSettled m_isClientOrgSettled;
    Log m_log;
    bool m_reloadDeferred = false;
    // What the open queue belongs to.
    std::optional<std::pair<OrvaneEnvironment, QString>> m_openContext;
    int m_recoveryRuns = 0;
    // A reset came while a recovery run read the queue: it closes when the
    // run ends, unless a reload for the same organisation keeps it.
    bool m_closeAfterRecovery = false;
    // A reconnect came while a run was in flight.
    bool m_recoverAgain = false;
};

} // namespace orvane
