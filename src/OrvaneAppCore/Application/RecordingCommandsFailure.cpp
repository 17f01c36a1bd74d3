/*
 * Turns the result of an attempt to start or resume a recording into the outcome its caller gets.
 * A null failure passes the prepared success through. Otherwise the error is logged, the recording
 * is torn down, and either the session's authentication handling runs or the start error is set
 * and the earlier phase put back. The user's text is worked out first, so it is returned even if
 * the commands object goes away meanwhile.
 */
#include "OrvaneAppCore/Application/RecordingCommands.h"

#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvaneClient/Presentation/RecordingStartFailure.h"
#include "OrvaneDesktopAppCore/CaptureErrorPresentation.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The error's domain and code as the start-failure report names them: the
// audio libraries' own codes where the error carries one.
std::pair<QString, qint64> domainAndCode(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. Handlers are tried from top to
    // bottom, so one for a type derived from OrvaneError must stay above that handler.
    try {
        std::rethrow_exception(error);
    } catch (const SoundServerError& e) {
        return {AudioErrorDomain::soundServer(), e.code()};
    } catch (const CoreAudioError& e) {
        return {AudioErrorDomain::soundServer(), e.status()};
    } catch (const FMP4AACEncoder::EncoderError& e) {
        return {AudioErrorDomain::ffmpeg(), e.status()};
    } catch (const DravikClient::APIError& e) {
        return {u"DravikClient.APIError"_s, e.status()};
    } catch (const OrvaneError&) {
        return {u"Orvane"_s, 0};
    } catch (...) {
        return {u"std::exception"_s, 0};
    }
}

// The numbers are the values of Command as startFailed casts them, so the enum's order and these
// cases must change together; anything but 0 or 1 reads as startComposedRecording.
QString commandName(int command)
{
    switch (command) {
    case 0:
        return u"startRecording"_s;
    case 1:
        return u"resumeRecording"_s;
    default:
        return u"startComposedRecording"_s;
    }
}

QString hookText(const std::function<QString()>& hook)
{
    return hook ? hook() : u"notDetermined"_s;
}

} // namespace

QCoro::Task<RecordingActionOutcome> RecordingCommands::concludeStart(QPointer<RecordingCommands> self, Command command,
                                                                     std::exception_ptr failure, ReadyPhase before,
                                                                     RecordingActionOutcome success)
{
    // Checked before failure, so a start that succeeded after the commands object was destroyed
    // still answers failed.
    if (!self)
        co_return RecordingActionOutcome::failed(ErrorPresentation::genericMessage);
    if (!failure)
        co_return success;
    co_return RecordingActionOutcome::failed(co_await self->startFailed(command, failure, before));
}

QCoro::Task<QString> RecordingCommands::startFailed(Command command, std::exception_ptr error, ReadyPhase before)
{
    const QPointer<RecordingCommands> self(this);
    const QString text = CaptureErrorPresentation::message(error);
    log(commandName(int(command)) + u" failed: "_s + describeError(error));
    // Written before teardown(), so the capture mode is read while the failed attempt is still in
    // place.
    log(startFailureReport(error));
    co_await m_services.recording->teardown();
    if (!self)
        co_return text;
    // An authentication failure goes to the session alone; startError and the earlier phase are
    // not set here.
    if (orvane::isAuthenticationFailure(error)) {
        co_await m_services.session->handleAuthError(error);
    } else {
        m_state.startError.set(text);
        m_services.session->setPhase(*before);
    }
    co_return text;
}

QString RecordingCommands::startFailureReport(std::exception_ptr error) const
{
    const auto [domain, code] = domainAndCode(error);
    return recordingStartFailureDiagnostic(domain, code, describeError(error), hookText(m_hooks.microphonePermission),
                                           hookText(m_hooks.screenPermission), rawValue(m_services.recording->captureMode()),
                                           m_hooks.selectedMicrophone ? m_hooks.selectedMicrophone() : std::nullopt);
}

} // namespace orvane
