/*
 * Decides how the application quits, reopens and follows deep links, acting through the shell's
 * and the model's hooks. A quit goes from requestQuit() to shouldTerminate(), which either answers
 * at once or starts deferredQuit(); that coroutine races the recording's pause against a time
 * bound and then tells the shell to terminate. The hooks are optional and are tested before they
 * are called, and the model's are used only while hasModel() holds. Deep links are parsed by
 * DeepLink and then switched on by kind.
 */
#include "OrvaneAppCore/Application/AppDelegate.h"

#include "OrvaneAppCore/Application/DeepLink.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QString trueOrFalse(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Runs the pause to its end and then cancels the token the quit waits on.
QCoro::Task<void> pauseThenSignal(std::function<QCoro::Task<void>()> pause, CancellationToken done)
{
    try {
        co_await pause();
    } catch (const std::exception&) {
        // The coordinator reports its own failures; the quit goes on.
    }
    // Reached after a failure too; otherwise a failed pause would hold the quit for the full
    // bound.
    done.cancel();
}

} // namespace

AppDelegate::AppDelegate(Shell shell, Clock& clock, QObject* parent) : QObject(parent), m_shell(std::move(shell)), m_clock(clock)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attachModel(QObject* model, Model access)
{
    // The weak pointer is what hasModel() tests; the functions in the access struct give no sign
    // themselves that the model has been destroyed.
    m_model = model;
    m_access = std::move(access);
}

void AppDelegate::log(const QString& line) const
{
    if (hasModel() && m_access.log)
        m_access.log(line);
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate()
{
    if (!hasModel())
        return TerminateReply::now;
    if (m_access.hasActiveRecording && m_access.hasActiveRecording()) {
        // Set before the coroutine starts, because a pause that finishes at once lets
        // deferredQuit() run to its end, where the flag is cleared, within this call.
        m_quitPending = true;
        deferredQuit(QPointer<AppDelegate>(this));
        return TerminateReply::later;
    }
    if (m_shell.markCleanExit)
        m_shell.markCleanExit();
    return TerminateReply::now;
}

QCoro::Task<void> AppDelegate::deferredQuit(QPointer<AppDelegate> self)
{
    // The pause is raced against the bound: a server that does not answer
    // must not keep the application (or the computer's shutdown) waiting.
    // What the server has not acknowledged stays in the chunk queue, and the
    // next launch's recovery delivers it.
    const CancellationToken paused;
    // Not awaited: it runs alongside the sleep below and reports back through the token.
    pauseThenSignal(self->m_access.pauseForTermination, paused);
    bool timedOut = false;
    // The pause may already have finished without suspending, in which case there is nothing to
    // wait for.
    if (self && !paused.isCancelled()) {
        try {
            // The sleep ends in one of two ways: normally after 3 s, which is the timeout, or with
            // CancelledError as soon as the pause has signalled.
            co_await sleep(self->m_clock, pauseBound, paused);
            timedOut = true;
        } catch (const CancelledError&) {
        }
    }
    // The delegate may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    if (timedOut)
        self->log(u"pause on quit got no answer within %1 s \u2014 quitting; the unacknowledged audio stays queued for "
                  u"the next launch"_s.arg(QString::number(pauseBound.count())));
    // The marker is written before the shell is told to terminate, while the process is sure to be
    // running.
    if (self->m_shell.markCleanExit)
        self->m_shell.markCleanExit();
    self->m_quitPending = false;
    if (self->m_shell.terminate)
        self->m_shell.terminate();
    Q_EMIT self->deferredQuitFinished();
}

void AppDelegate::willTerminate()
{
    if (hasModel() && m_shell.markCleanExit)
        m_shell.markCleanExit();
}

bool AppDelegate::shouldTerminateAfterLastWindowClosed()
{
    if (m_shell.becomeAccessory)
        m_shell.becomeAccessory();
    return false;
}

void AppDelegate::requestQuit()
{
    // A repeated request must not start a second pause while the first is being waited for.
    if (m_quitPending)
        return;
    // On the reply "later" nothing is done here, since deferredQuit() calls terminate itself.
    if (shouldTerminate() == TerminateReply::now && m_shell.terminate)
        m_shell.terminate();
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows)
{
    // With a window already visible nothing is opened. Without the onboarding hook the setup
    // window is chosen, as if onboarding were not completed.
    if (!hasVisibleWindows && m_shell.openMain) {
        const bool onboarded = m_shell.onboardingCompleted && m_shell.onboardingCompleted();
        m_shell.openMain(onboarded ? u"main"_s : u"setup"_s);
    }
    return true;
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        openURL(url);
}

void AppDelegate::openURL(const QUrl& url)
{
    // The sign-in's callback belongs to the waiting sign-in alone.
    if (DeepLink::isSignInCallback(url, m_shell.urlScheme))
        return;
    const QString absolute = url.toString(QUrl::FullyEncoded);
    log(u"deeplink: received "_s + absolute);
    const DeepLink link = DeepLink::parse(url, m_shell.urlScheme);
    switch (link.kind) {
    case DeepLink::Kind::dropped:
        return;
    case DeepLink::Kind::settings:
        log(u"deeplink: opening settings window"_s);
        if (m_shell.openSettings)
            m_shell.openSettings();
        return;
    case DeepLink::Kind::section: {
        const bool model = hasModel();
        // The section is set before the window is opened, and only if it differs, so that a link
        // to the current section does not trigger the setter.
        if (model && m_access.mainWindowSection && m_access.mainWindowSection() != link.section && m_access.setMainWindowSection)
            m_access.setMainWindowSection(link.section);
        log(u"deeplink: opening main on %1 (model=%2, opener=%3)"_s.arg(
            link.section, trueOrFalse(model), trueOrFalse(m_shell.openerReady && m_shell.openerReady())));
        if (m_shell.openMain)
            m_shell.openMain(u"main"_s);
        return;
    }
    case DeepLink::Kind::unknown:
        log(u"deeplink: unknown section in "_s + absolute);
        return;
    }
}

} // namespace orvane
