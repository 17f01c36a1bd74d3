#pragma once

#include "OrvaneAppCore/Application/UnsentAudio.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace orvane {

class AppServices;
class AppViewModel;
class ChunkQueueDatabase;

// Signing out, in two steps. signOut stops a live recording, tries to
// deliver the audio still queued (at most drainLimit, while online) and
// then signs out and wipes the environment's credentials, caches and
// queues, unless some audio is still unsent: then nothing is wiped and the
// outcome says what would be lost, and confirmSignOut wipes it. Neither
// fails to its caller: a keyring that keeps the credentials is logged and
// the wipe goes on (the signed-out marker keeps the next start signed out).
//
// Owned by the application model. Main thread only.
class SignOutFlow : public QObject {
public:
    // What the first step of a sign-out found.
    struct Outcome {
        // True once the user is signed out; false while the unsent audio
        // waits for the user's confirmation.
        bool signedOut = true;
        UnsentAudio unsent;
    };

    // The longest a sign-out waits for unsent audio to reach the back-end.
    static constexpr std::chrono::seconds drainLimit{30};

    SignOutFlow(AppViewModel& model, AppServices& services);

    QCoro::Task<Outcome> signOut();
    QCoro::Task<Outcome> confirmSignOut();
    // The undelivered audio of every organisation queue of the environment.
    QCoro::Task<UnsentAudio> unsentAudio();

private:
    QCoro::Task<void> drainBeforeSignOut();
    static QCoro::Task<void> drainQueue(QPointer<SignOutFlow> self, std::shared_ptr<ChunkQueueDatabase> queue, QString orgID);
    static QCoro::Task<UnsentAudio> countUnsent(QPointer<SignOutFlow> self, UnsentAudio total, QString environment,
                                                QStringList files, QStringList orgIDs);
    QCoro::Task<void> wipeAndSignOut();
    QCoro::Task<void> wipeEnvironment();

    AppViewModel& m_model;
    AppServices& m_services;
};

} // namespace orvane
