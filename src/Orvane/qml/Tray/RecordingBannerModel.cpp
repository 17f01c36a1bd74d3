/*
 * Gathers what RecordingBannerRule needs from the model, keeps the bar the rule returns and tells
 * the views when it differs. Control runs one way: a signal leads to refreshBar, barOf, setBar and
 * then barChanged. performAction and close change only the model, and the bar follows from the
 * model's signals.
 */
#include "Tray/RecordingBannerModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Presentation/PresentationGuidance.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"
#include "Tray/LiveRecording.h"

namespace orvane {

using namespace Qt::StringLiterals;

std::optional<QString> RecordingBannerModel::actionTitle(const PostStopWord& word)
{
    // The banner can neither resume nor retry an input: the actions that
    // depend on those are not offered from here.
    if (!PresentationGuidance::offersAction(word.state, false, false))
        return std::nullopt;
    // Reading the state relies on offersAction having turned down a word without one. The result
    // can still be empty, when the described state has no action.
    return describe(*word.state).needsYouAction;
}

RecordingBannerRule::Bar RecordingBannerModel::barOf(const AppViewModel& model)
{
    const SessionPhase& phase = model.session().phase();
    std::optional<QString> liveSessionID;
    // Only the recording phase carries a session id here; in other phases the rule gets none.
    if (const auto* recording = std::get_if<SessionPhase::Recording>(&phase.value))
        liveSessionID = recording->sessionID;
    const std::optional<SessionPresentation>& presentation = model.lastFinishedPresentation();
    // An input added to this call also needs its change signal connected in the constructor, or
    // the bar goes stale.
    return RecordingBannerRule::bar(recordingPhaseKind(phase), presentation ? presentation->state : std::nullopt,
                                    liveSessionID, model.lastFinishedSessionID(),
                                    model.mainWindowSection() == MainSidebarItem::notes, model.selectedNoteSessionID());
}

RecordingBannerModel::RecordingBannerModel(LiveRecording& live, AppViewModel* model, QObject* parent)
    : QObject(parent),
      m_live(&live),
      m_model(model)
{
    // None of the model signals below reports the session phase, so that input is read again when
    // the live recording signals.
    connect(m_live, &LiveRecording::stateChanged, this, &RecordingBannerModel::refreshBar);
    if (model) {
        // The braced list compiles only while these signals share one signature.
        for (auto signal : {&AppViewModel::lastFinishedPresentationChanged, &AppViewModel::lastFinishedSessionIDChanged,
                            &AppViewModel::mainWindowSectionChanged, &AppViewModel::selectedNoteSessionIDChanged})
            connect(model, signal, this, &RecordingBannerModel::refreshBar);
        // Signals report later changes only, so the first bar is worked out here.
        refreshBar();
    }
}

RecordingBannerModel::~RecordingBannerModel() = default;

void RecordingBannerModel::refreshBar()
{
    if (m_model)
        setBar(barOf(*m_model));
}

void RecordingBannerModel::setBar(RecordingBannerRule::Bar bar)
{
    // Several inputs often change together, as in close(), and only a different result should
    // reach the views.
    if (bar == m_bar)
        return;
    m_bar = bar;
    Q_EMIT barChanged();
}

QString RecordingBannerModel::barName() const
{
    switch (m_bar.kind) {
    case RecordingBannerRule::Bar::Kind::hidden:
        return u"hidden"_s;
    case RecordingBannerRule::Bar::Kind::live:
        return u"live"_s;
    case RecordingBannerRule::Bar::Kind::postStop:
        return u"postStop"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // about a new kind.
    return u"hidden"_s;
}

QString RecordingBannerModel::postStopIcon() const
{
    return m_bar.word ? DesktopPresentationStyle::postStopBadge(*m_bar.word).symbol : QString();
}

QString RecordingBannerModel::postStopLabel() const
{
    return m_bar.word ? DesktopPresentationStyle::postStopBadge(*m_bar.word).label : QString();
}

QString RecordingBannerModel::actionTitle() const
{
    return m_bar.word ? actionTitle(*m_bar.word).value_or(QString()) : QString();
}

void RecordingBannerModel::performAction()
{
    if (!m_model)
        return;
    // Taken as a copy, so the setters below cannot change it midway.
    const std::optional<QString> sessionID = m_model->lastFinishedSessionID();
    if (!sessionID)
        return;
    // The folder choice is widened first, so that a narrower one does not leave the session out of
    // the list.
    m_model->setSelectedFolder(FolderChoice::allFolders());
    // Set before the section changes, so whatever reacts to that change already finds the id
    // waiting.
    m_model->setPendingNotesSessionID(sessionID);
    if (m_model->mainWindowSection() != MainSidebarItem::notes)
        m_model->setMainWindowSection(MainSidebarItem::notes);
}

void RecordingBannerModel::close()
{
    if (!m_model)
        return;
    // The first two setters may each trigger refreshBar, so the rule must cope with the id gone
    // while the presentation is still set.
    m_model->setLastFinishedSessionID(std::nullopt);
    m_model->setLastFinishedPresentation(std::nullopt);
    m_model->setLastLoggedFinishedState(std::nullopt);
}

} // namespace orvane
