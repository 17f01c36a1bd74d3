/*
 * Drives the setup window by turning the onboarding state's current step and the session phase
 * into pages, labels and enabled buttons. Buttons change the step only through the onboarding
 * state, whose signal comes back to stepMoved; that is where pages are prepared and the view is
 * notified. Leaving the last step, or skipping the trial, ends in finish. Skipping the trial may
 * have to wait for a recording to start and then discard it, which runs as a coroutine.
 */
#include "Onboarding/OnboardingWindowModel.h"

#include "Onboarding/PermissionsStepModel.h"
#include "Onboarding/PreferencesStepModel.h"
#include "Onboarding/ProofStepModel.h"
#include "Onboarding/SignInStepModel.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Presentation/OnboardingGating.h"

#include <QCoro/QCoroSignal>

namespace orvane {

using namespace Qt::StringLiterals;

// The page models are children of this object and go with it. m_app can turn null, but m_state is
// a plain reference, so the onboarding state must stay alive as long as this object.
OnboardingWindowModel::OnboardingWindowModel(AppViewModel& app, MenuBarStepModel::TrayLocator trayLocator, QObject* parent)
    : QObject(parent),
      m_app(&app),
      m_state(app.onboarding()),
      m_signIn(new SignInStepModel(app, this)),
      m_permissions(new PermissionsStepModel(app.permissions(), this)),
      m_preferences(new PreferencesStepModel(app.defaults(), this)),
      m_menuBar(new MenuBarStepModel(std::move(trayLocator), this))
{
    connect(&m_state, &OnboardingState::currentStepChanged, this, &OnboardingWindowModel::stepMoved);
    connect(&app.session(), &SessionCoordinator::phaseChanged, this, &OnboardingWindowModel::buttonsChanged);
    // Run once by hand, since the state may already stand on a later step: starting on the proof
    // step must create its model.
    stepMoved();
}

OnboardingWindowModel::~OnboardingWindowModel() = default;

bool OnboardingWindowModel::isSignedIn(const SessionPhase& phase)
{
    switch (phase.kind()) {
    case SessionPhase::Kind::ready:
    case SessionPhase::Kind::recording:
    case SessionPhase::Kind::startingRecording:
    case SessionPhase::Kind::finishing:
        return true;
    case SessionPhase::Kind::signedOut:
    case SessionPhase::Kind::noAccess:
    case SessionPhase::Kind::orgPicking:
    case SessionPhase::Kind::signingIn:
        return false;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can point out a kind added later.
    return false;
}

bool OnboardingWindowModel::isTrialRecordingActive(const SessionPhase& phase)
{
    const SessionPhase::Kind kind = phase.kind();
    return kind == SessionPhase::Kind::recording || kind == SessionPhase::Kind::startingRecording ||
           kind == SessionPhase::Kind::finishing;
}

int OnboardingWindowModel::currentStep() const
{
    return OnboardingSteps::rawValue(step());
}

OnboardingStep OnboardingWindowModel::step() const
{
    return m_state.currentStep();
}

QVariantList OnboardingWindowModel::steps() const
{
    const int current = currentStep();
    QVariantList out;
    for (OnboardingStep step : allOnboardingSteps) {
        const int index = OnboardingSteps::rawValue(step);
        // With current at 2, index 1 is done and shown as number 2, index 2 is current and shown
        // as number 3, and index 3 is later. Connectors count as reached up to and including index
        // 2.
        const QString state = index < current ? u"done"_s : index == current ? u"current"_s : u"later"_s;
        out.append(QVariantMap{{u"title"_s, OnboardingSteps::title(step)},
                               {u"number"_s, index + 1},
                               {u"state"_s, state},
                               {u"spoken"_s, spokenStep(index + 1, OnboardingSteps::title(step), state)},
                               {u"connectorReached"_s, index <= current}});
    }
    return out;
}

QString OnboardingWindowModel::spokenStep(int number, const QString& title, const QString& state)
{
    const QString step = u"%1. %2"_s.arg(number).arg(title);
    if (state == u"done"_s)
        return tr("%1, fullført").arg(step);
    if (state == u"current"_s)
        return tr("%1, gjeldende steg").arg(step);
    return step;
}

bool OnboardingWindowModel::backVisible() const
{
    return step() != OnboardingStep::welcome;
}

bool OnboardingWindowModel::skipVisible() const
{
    return m_app && OnboardingGating::canSkip(step(), isTrialRecordingActive(m_app->session().phase()));
}

QString OnboardingWindowModel::primaryLabel() const
{
    return OnboardingGating::continueLabel(step());
}

bool OnboardingWindowModel::primaryEnabled() const
{
    return m_app && OnboardingGating::canContinue(step(), isSignedIn(m_app->session().phase()));
}

QString OnboardingWindowModel::displayName()
{
    return OrvaneBrand::displayName();
}

QString OnboardingWindowModel::welcomeText()
{
    return tr("Ta opp møter og få ferdige notater — rett fra panelet.");
}

void OnboardingWindowModel::stepMoved()
{
    const bool onProof = step() == OnboardingStep::proof;
    // True only when entering or leaving the proof step, so a repeated call on the same step keeps
    // the running trial page.
    if (onProof != (m_proof != nullptr)) {
        // The trial page starts empty every time it is shown.
        if (m_proof)
            m_proof->deleteLater();
        // Replaced before proofChanged is emitted, so the view reads the new model or null while
        // the old one, deleted later from the event loop, still exists.
        m_proof = onProof && m_app ? new ProofStepModel(*m_app, this) : nullptr;
        Q_EMIT proofChanged();
    }
    // These pages depend on things that can change outside the application, so they look again
    // each time their step is reached.
    if (step() == OnboardingStep::permissions)
        m_permissions->shown();
    if (step() == OnboardingStep::menuBar)
        m_menuBar->shown();
    Q_EMIT stepChanged();
    // Skip and primary button depend on both the step and the phase, so this signal is emitted
    // here as well as on phaseChanged.
    Q_EMIT buttonsChanged();
}

void OnboardingWindowModel::back()
{
    if (const std::optional<OnboardingStep> previous = OnboardingSteps::fromRawValue(currentStep() - 1))
        m_state.setCurrentStep(*previous);
}

void OnboardingWindowModel::advance()
{
    if (!primaryEnabled())
        return;
    // With no step after the current one, the primary button completes the introduction.
    if (const std::optional<OnboardingStep> next = OnboardingSteps::fromRawValue(currentStep() + 1))
        m_state.setCurrentStep(*next);
    else
        finish();
}

void OnboardingWindowModel::skip()
{
    if (!skipVisible() || m_skipping)
        return;
    if (step() == OnboardingStep::proof) {
        // Blocks a second skip while the coroutine below waits; the page stays on the proof step
        // until then.
        m_skipping = true;
        (void)skipTrial(QPointer<OnboardingWindowModel>(this), m_app);
        return;
    }
    // On other steps a skip takes the same way as the primary button, including its primaryEnabled
    // check.
    advance();
}

// Static, with guarded pointers instead of this: the window's model or the application can be gone
// after each wait, so both are tested again before use.
QCoro::Task<void> OnboardingWindowModel::skipTrial(QPointer<OnboardingWindowModel> self, QPointer<AppViewModel> app)
{
    // A recording that is still starting is waited out first. The loop checks the phase again,
    // because a phase change need not lead out of startingRecording.
    while (app && app->session().phase().kind() == SessionPhase::Kind::startingRecording)
        co_await qCoro(&app->session(), &SessionCoordinator::phaseChanged);
    if (!self || !app)
        co_return;
    // Only the trial this page started is thrown away: a recording the user
    // had going before the introduction reached this page keeps running.
    const bool ownTrial = self->m_proof && self->m_proof->ownsActiveRecording();
    // Both IDs below are cleared only after an own trial was discarded; when a recording is kept,
    // they stay as they are.
    if (ownTrial) {
        (void)co_await app->discardRecording();
        if (!self || !app)
            co_return;
        if (app->pendingNotesSessionID())
            app->setPendingNotesSessionID(std::nullopt);
        if (app->composerSessionID())
            app->setComposerSessionID(std::nullopt);
    }
    // Cleared before finish, so no member is touched after the receivers of finished have run.
    self->m_skipping = false;
    self->finish();
}

void OnboardingWindowModel::finish()
{
    if (!m_app)
        return;
    if (m_app->mainWindowSection() != MainSidebarItem::notes)
        m_app->setMainWindowSection(MainSidebarItem::notes);
    // The section and the completed mark are set before the signal, so whoever opens the main
    // window on finished finds both in place.
    m_state.setCompleted(true);
    Q_EMIT finished();
}

} // namespace orvane
