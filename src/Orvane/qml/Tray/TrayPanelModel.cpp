/*
 * Translates the application model's state into strings, lists and notices for a tray panel, and
 * turns the panel's actions into model calls or request signals. The static functions hold the
 * display rules and work on plain values; the member readers feed them the current model state at
 * each read, so little is cached. The constructor links model signals to the notify signals that
 * make the panel read again. The model is held weakly: once it is gone, readers that need it
 * return a fallback and actions that need it do nothing.
 */
#include "Tray/TrayPanelModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Presentation/PostStopPresentation.h"
#include "OrvaneClient/Routines/RoutinePinning.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"
#include "Tray/LiveRecording.h"
#include "Tray/MicrophoneMenuModel.h"

#include <QVariantMap>

namespace orvane {

using namespace Qt::StringLiterals;

TrayPanelModel::MarkTone TrayPanelModel::markTone(StatusIndicator indicator)
{
    switch (indicator) {
    case StatusIndicator::recording:
        return MarkTone::recording;
    case StatusIndicator::paused:
        return MarkTone::paused;
    // Background work does not tint the mark; only a running or paused recording does.
    case StatusIndicator::idle:
    case StatusIndicator::working:
        return MarkTone::primary;
    }
    return MarkTone::primary;
}

QStringList TrayPanelModel::identityLines(const SessionPhase& phase)
{
    const auto* ready = std::get_if<SessionPhase::Ready>(&phase.value);
    if (!ready)
        return {};
    return {ready->user.email.value_or(ready->user.id), ready->org.name};
}

QList<Routine> TrayPanelModel::pinnedButtons(const QList<Routine>& routines, const QStringList& pinnedIDs)
{
    // The cut comes after the pinning, so unpinned routines take up no places; mid() accepts a
    // shorter list.
    return RoutinePinning::pinned(routines, pinnedIDs).mid(0, pinnedButtonLimit);
}

std::optional<PostStopWord> TrayPanelModel::noticeWord(const std::optional<SessionPresentation>& presentation,
                                                       const std::optional<QString>& lastFinishedSessionID)
{
    // Before the server has told anything of the finished session, its audio
    // is still settling.
    if (!presentation)
        return lastFinishedSessionID ? std::optional(PostStopWord::settling()) : std::nullopt;
    // This too can be empty, which notice() turns into its plain saved text.
    return PostStopPresentation::word(presentation->state);
}

TrayPanelModel::Notice TrayPanelModel::notice(const PostRecordingBanner& banner,
                                              const std::optional<SessionPresentation>& presentation,
                                              const std::optional<QString>& lastFinishedSessionID,
                                              qint64 lostAudioChunks)
{
    // Built in two steps: the banner picks kind, icon and text, then any lost audio is added on
    // top. A notes banner without a word and with three lost chunks reads "Siste opptak er lagret
    // — 3 sekunder lyd gikk tapt".
    Notice recording;
    switch (banner.kind) {
    case PostRecordingBanner::Kind::none:
        // Leaves before the lost-audio step, so without a banner no loss is mentioned.
        return {};
    case PostRecordingBanner::Kind::routineDelivered:
        recording = {Notice::Kind::routineDelivered, u"folder"_s,
                     banner.folderName ? u"Siste opptak leveres til mappa "_s + *banner.folderName
                                       : u"Siste opptak leveres til rutinens mappe"_s};
        break;
    case PostRecordingBanner::Kind::notes:
        if (const std::optional<PostStopWord> word = noticeWord(presentation, lastFinishedSessionID)) {
            const StatusBadge style = DesktopPresentationStyle::postStopBadge(*word);
            recording = {Notice::Kind::notes, style.symbol, style.label};
        } else {
            recording = {Notice::Kind::notes, u"checkmark.circle"_s, u"Siste opptak er lagret"_s};
        }
        break;
    }
    if (const std::optional<QString> lost = lostAudioText(lostAudioChunks)) {
        // The warning icon replaces the banner's own, but the kind stays, so noticeKind() still
        // tells notes from a delivered routine.
        recording.icon = u"exclamationmark.triangle"_s;
        recording.text += u" \u2014 "_s + *lost;
    }
    return recording;
}

std::optional<QString> TrayPanelModel::lostAudioText(qint64 chunks)
{
    // Zero and negative counts both mean nothing to tell. One chunk needs the singular wording,
    // which is why it is not formatted with the rest.
    if (chunks < 1)
        return std::nullopt;
    return chunks == 1 ? u"1 sekund lyd gikk tapt"_s : u"%1 sekunder lyd gikk tapt"_s.arg(chunks);
}

TrayPanelModel::TrayPanelModel(AppViewModel& model, QObject* parent) : QObject(parent), m_model(&model)
{
    // The helpers are children of this object, which deletes them. The two microphone models
    // differ only in the flag that separates the idle one from the live one.
    m_live = new LiveRecording(LiveRecording::sourcesOf(model), this);
    m_idleMicrophones = new MicrophoneMenuModel(model.micDevices(), &model.recording(), false, this);
    m_liveMicrophones = new MicrophoneMenuModel(model.micDevices(), &model.recording(), true, this);

    connect(&model.session(), &SessionCoordinator::phaseChanged, this, [this] {
        Q_EMIT phaseChanged();
        // The finishing text is announced on a phase change as well as on a tracker step, so a
        // panel entering another phase reads it afresh.
        Q_EMIT finishingTextChanged();
    });
    // The mark's tone is notified through phaseChanged, so a pause or resume must raise it even
    // though the phase itself may stay the same.
    connect(&model.recording(), &RecordingCoordinator::isPausedChanged, this, &TrayPanelModel::phaseChanged);
    connect(&model.recording().processingTracker(), &PostStopProcessingTracker::stepChanged, this,
            &TrayPanelModel::finishingTextChanged);
    connect(&model.connectivity(), &ConnectivityMonitor::isOfflineChanged, this, &TrayPanelModel::offlineChanged);
    connect(&model.routinesStore(), &RoutinesStore::routinesChanged, this, &TrayPanelModel::routinesChanged);
    // pinnedRoutines depends on both the routines and the pinned IDs, so either change raises the
    // same signal.
    connect(&model, &AppViewModel::pinnedRoutineIDsChanged, this, &TrayPanelModel::routinesChanged);
    connect(&model, &AppViewModel::startErrorChanged, this, &TrayPanelModel::startErrorChanged);
    // The notice is composed from these three values and the lost chunk count connected below; a
    // new input to notice() needs its own connection here.
    for (auto signal : {&AppViewModel::lastRecordingBannerChanged, &AppViewModel::lastFinishedPresentationChanged,
                        &AppViewModel::lastFinishedSessionIDChanged})
        connect(&model, signal, this, &TrayPanelModel::noticeChanged);
    connect(&model.recording(), &RecordingCoordinator::lastLostAudioChunksChanged, this, &TrayPanelModel::noticeChanged);
}

TrayPanelModel::~TrayPanelModel() = default;

QObject* TrayPanelModel::app() const
{
    return m_model;
}

QString TrayPanelModel::phaseName() const
{
    // Without a model the panel falls back to the signed-out phase.
    return SessionPhase::kindName(m_model ? m_model->session().phase().kind() : SessionPhase::Kind::signedOut);
}

QString TrayPanelModel::markToneName() const
{
    if (!m_model)
        return u"primary"_s;
    switch (markTone(m_model->recordingIndicator())) {
    case MarkTone::recording:
        return u"recording"_s;
    case MarkTone::paused:
        return u"paused"_s;
    case MarkTone::primary:
        return u"primary"_s;
    }
    return u"primary"_s;
}

QString TrayPanelModel::title() const
{
    return OrvaneBrand::displayName();
}

QString TrayPanelModel::version() const
{
    return AppVersion::prefixedShortVersion();
}

QString TrayPanelModel::openHelp() const
{
    return u"Åpne "_s + OrvaneBrand::displayName() + u"-vinduet"_s;
}

bool TrayPanelModel::offline() const
{
    return m_model && m_model->connectivity().isOffline();
}

QStringList TrayPanelModel::identityLines() const
{
    return m_model ? identityLines(m_model->session().phase()) : QStringList();
}

void TrayPanelModel::setCanCheckForUpdates(bool can)
{
    if (can == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = can;
    Q_EMIT canCheckForUpdatesChanged();
}

QVariantList TrayPanelModel::pinnedRoutines() const
{
    QVariantList out;
    if (!m_model)
        return out;
    int position = 0;
    for (const Routine& routine : pinnedButtons(m_model->routinesStore().routines(), m_model->pinnedRoutineIDs())) {
        // Shortcuts count from 1 while startRoutine() counts from 0, so the entry labelled Ctrl+1
        // is position 0.
        ++position;
        out << QVariantMap{{u"id"_s, routine.id}, {u"name"_s, routine.name}, {u"shortcut"_s, u"Ctrl+%1"_s.arg(position)}};
    }
    return out;
}

QString TrayPanelModel::startError() const
{
    return m_model ? m_model->startErrorText() : QString();
}

TrayPanelModel::Notice TrayPanelModel::notice() const
{
    if (!m_model)
        return {};
    // Composed anew on each call; the kind, icon and text properties each call it separately, so
    // it should stay cheap and free of side effects.
    return notice(m_model->lastRecordingBanner(), m_model->lastFinishedPresentation(), m_model->lastFinishedSessionID(),
                  m_model->recording().lastLostAudioChunks());
}

QString TrayPanelModel::noticeKind() const
{
    switch (notice().kind) {
    case Notice::Kind::none:
        return u"none"_s;
    case Notice::Kind::notes:
        return u"notes"_s;
    case Notice::Kind::routineDelivered:
        return u"routineDelivered"_s;
    }
    return u"none"_s;
}

QString TrayPanelModel::finishingText() const
{
    return m_model ? m_live->stepText() : u"Lagrer"_s;
}

void TrayPanelModel::openMainWindow()
{
    if (!m_model)
        return;
    if (m_model->mainWindowSection() != MainSidebarItem::newNote)
        m_model->setMainWindowSection(MainSidebarItem::newNote);
    // The panel is asked to close before the window is asked for.
    Q_EMIT closeRequested();
    Q_EMIT windowRequested(u"main"_s);
}

void TrayPanelModel::startRecording()
{
    const QPointer<AppViewModel> model = m_model;
    // The task captures a weak pointer instead of this, so it does not depend on the panel model,
    // and it checks the application model before using it.
    RecordingTask::start([model](CancellationToken) -> QCoro::Task<void> {
        if (model)
            co_await model->startRecording();
    });
}

void TrayPanelModel::startRoutine(int position)
{
    if (!m_model)
        return;
    // Rebuilt with the same rule as pinnedRoutines(), so a position means the same routine in both
    // as long as the lists have not changed in between.
    const QList<Routine> buttons = pinnedButtons(m_model->routinesStore().routines(), m_model->pinnedRoutineIDs());
    if (position < 0 || position >= buttons.size())
        return;
    // The ID is copied because the list is local to this call, while the task may go on after it
    // returns.
    const QString routineID = buttons[position].id;
    const QPointer<AppViewModel> model = m_model;
    RecordingTask::start([model, routineID](CancellationToken) -> QCoro::Task<void> {
        if (model)
            co_await model->startRecording(routineID);
    });
}

void TrayPanelModel::openNotesList()
{
    if (!m_model)
        return;
    if (m_model->mainWindowSection() != MainSidebarItem::notes)
        m_model->setMainWindowSection(MainSidebarItem::notes);
    // Clearing the banner takes the notice away, since notice() returns nothing for a banner of
    // kind none.
    m_model->setLastRecordingBanner(PostRecordingBanner::none());
    // The revision goes up even when the notes section was already selected, so the model's value
    // changes on every call. Unlike openMainWindow(), this does not ask the panel to close.
    m_model->setSessionsRevision(m_model->sessionsRevision() + 1);
    Q_EMIT windowRequested(u"main"_s);
}

void TrayPanelModel::openAccountMenu(const QRectF& button)
{
    Q_EMIT accountMenuRequested(button);
}

void TrayPanelModel::closeAccountMenu()
{
    Q_EMIT accountMenuCloseRequested();
}

void TrayPanelModel::openSettings()
{
    Q_EMIT closeRequested();
    Q_EMIT settingsRequested();
}

void TrayPanelModel::checkForUpdates()
{
    // The flag is tested here too, so a call made while checks are disabled emits nothing.
    if (m_canCheckForUpdates)
        Q_EMIT updateCheckRequested();
}

void TrayPanelModel::quit()
{
    Q_EMIT quitRequested();
}

void TrayPanelModel::shown()
{
    const QPointer<AppViewModel> model = m_model;
    RecordingTask::start([model](CancellationToken) -> QCoro::Task<void> {
        if (!model)
            co_return;
        // An already filled store is not fetched again each time the panel appears. Pending
        // sessions are processed only after the refresh has been awaited.
        if (model->routinesStore().routines().isEmpty())
            co_await model->routinesStore().refresh();
        // Checked a second time because the application model may be destroyed while the refresh
        // is suspended.
        if (model)
            co_await model->syncCoordinator().processPendingSessions();
    });
}

} // namespace orvane
