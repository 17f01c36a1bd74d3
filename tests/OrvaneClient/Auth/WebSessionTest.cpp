/*
 * Exercises the way a browser sign-in comes back to the application. UrlHandOff carries a URL over
 * a local socket to the one instance that listens, and DefaultAuthWebSession opens a page and
 * keeps a coroutine waiting until a matching URL is delivered or cancel() is called. Tests that
 * expect a delivery over the socket send from another thread or process, because this thread has
 * to run the receiver's event loop. They also create a RuntimeFolder before listening, since the
 * socket's name is derived from that folder; the matching rules are tested by calling deliver()
 * directly.
 */
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/UrlHandOff.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace orvane;
using namespace orvane::test;

namespace {

// The hand-off socket lives in the user's runtime folder: a folder of the
// test's own keeps it apart from any running application.
struct RuntimeFolder {
    QTemporaryDir folder;
    // Read while the members are initialised, before the constructor body overwrites the variable.
    QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    RuntimeFolder()
    {
        // Read, write and search for the owner alone, the mode the XDG rules ask of a runtime
        // folder.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous); }
};

// Moves from the caller's task although it takes a reference, so a task can be passed here only
// once. A task that returns a URL ends in a runtime_error, which fails the test.
template <typename T>
AuthError::Case failureOf(QCoro::Task<T>& task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthError& error) {
        return error.kind();
    }
    throw std::runtime_error("no AuthError");
}

} // namespace

TEST(UrlHandOff, CarriesAUrlToTheOneReceivingInstance)
{
    RuntimeFolder runtime;
    EXPECT_TRUE(UrlHandOff::serverName().startsWith(runtime.folder.path()));
    const QUrl url(QStringLiteral("orvane://oauth/callback?code=abc&state=S"));
    EXPECT_FALSE(UrlHandOff::send(url, 500)) << "nobody receives yet";

    UrlHandOff receiver;
    ASSERT_TRUE(receiver.listen());
    UrlHandOff second;
    EXPECT_FALSE(second.listen()) << "one receiver per user";

    QList<QUrl> received;
    QObject::connect(&receiver, &UrlHandOff::received, [&](const QUrl& u) { received << u; });
    bool sent = false;
    // The flag is written on the sender's thread and read only after join(), so it needs no lock.
    std::thread sender([&] { sent = UrlHandOff::send(url); });
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, QList<QUrl>{url});

    // User, password, query and fragment are dropped; scheme, host and path are what remains for a
    // log.
    EXPECT_EQ(UrlHandOff::loggable(QUrl(QStringLiteral("orvane://user:pw@oauth/callback?code=SECRET#frag"))),
              QStringLiteral("orvane://oauth/callback"));
}

// The receiver's event loop stuck for a while: the sender waits on its one
// connection, and the URL arrives once when the loop runs again; a sender
// that gave up before that leaves nothing behind to arrive later.
TEST(UrlHandOff, AReceiverBusyForAWhileGetsTheUrlOnceAndNothingFromASenderThatGaveUp)
{
    RuntimeFolder runtime;
    UrlHandOff receiver;
    ASSERT_TRUE(receiver.listen());
    QList<QUrl> received;
    QObject::connect(&receiver, &UrlHandOff::received, [&](const QUrl& u) { received << u; });

    // A different URL from the awaited one, so a late arrival from the sender that gave up would
    // be recognised in the list.
    const QUrl abandoned(QStringLiteral("orvane://open/routines"));
    bool abandonedSent = true;
    // Joined before the receiver's loop runs: the receiver was busy all along.
    std::thread(([&] { abandonedSent = UrlHandOff::send(abandoned, 300); })).join();
    EXPECT_FALSE(abandonedSent);

    const QUrl awaited(QStringLiteral("orvane://oauth/callback?code=abc&state=S"));
    bool awaitedSent = false;
    // The limit is far above the 2500 ms pause below, so this sender is still waiting when the
    // loop runs again.
    std::thread sender([&] { awaitedSent = UrlHandOff::send(awaited, 60000); });
    // Busy for a few seconds, as a loop held up by one long step is.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    sender.join();
    EXPECT_TRUE(awaitedSent);
    // The wait above stops at the first URL. One more round of events gives a duplicate or the
    // abandoned URL the chance to show up before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QList<QUrl>{awaited});
}

TEST(UrlHandOff, ASecondStartOfTheApplicationHandsItsUrlOverAndExits)
{
    RuntimeFolder runtime;
    UrlHandOff receiver;
    ASSERT_TRUE(receiver.listen());
    QList<QUrl> received;
    QObject::connect(&receiver, &UrlHandOff::received, [&](const QUrl& u) { received << u; });

    // The code holds an encoded plus sign, a%2Bb, and iss an encoded address. The comparison at
    // the end shows that the escapes come through the hand-over unchanged.
    const QString url = QStringLiteral(
        "orvane://oauth/callback?code=a%2Bb&state=6F9619FF-8B86-D011-B42D-00C04FC964FF&iss=http%3A%2F%2F127.0.0.1");
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child works out the socket's name from this variable, so it has to name the receiver's
    // folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.folder.path());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {url});
    // Waits with the event loop running. A blocking waitForFinished() would stop the receiver that
    // the child needs in order to finish.
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QUrl(url));
}

TEST(DefaultAuthWebSession, ResumesExactlyOnceWithTheMatchingCallback)
{
    UrlHandOff handOff;
    QList<QUrl> opened;
    DefaultAuthWebSession session(handOff, [&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QUrl page(
        QStringLiteral("https://auth.orvane.example/oauth/v2/authorize?redirect_uri=orvane://oauth/callback&state=S"));
    auto waiting = session.authenticate(page, QStringLiteral("orvane"));
    // The page is open before anything awaits the task: authenticate() does its first part at the
    // call.
    EXPECT_EQ(opened, QList<QUrl>{page});
    EXPECT_TRUE(session.isWaiting());

    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("orvane://session/42?tab=notes")))) << "a deep link is not the callback";
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("https://oauth/callback?code=1"))));
    // Schemes match regardless of case; QUrl lowercases them when it parses, so the result
    // compares equal as well.
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("ORVANE://oauth/callback?code=1&state=S"))));
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("orvane://oauth/callback?code=2&state=S")))) << "already resumed";
    // Cancelling after the delivery must not replace the result: the task still returns the URL
    // with code=1.
    session.cancel();
    EXPECT_EQ(runTask(std::move(waiting)), QUrl(QStringLiteral("ORVANE://oauth/callback?code=1&state=S")));
    EXPECT_FALSE(session.isWaiting());
}

TEST(DefaultAuthWebSession, TheNewestPageTakesTheCallbackAndCancelEndsTheRest)
{
    UrlHandOff handOff;
    // Captured by reference, so the last part of the test can make the same session's opener fail.
    bool opens = true;
    DefaultAuthWebSession session(handOff, [&](const QUrl&) { return opens; });
    // The redirect is percent-encoded here and plain in other tests; both forms have to match the
    // callback.
    const QUrl page(
        QStringLiteral("https://auth.orvane.example/oauth/v2/authorize?redirect_uri=orvane%3A%2F%2Foauth%2Fcallback"));
    // A page that names no redirect takes any URL of the scheme.
    auto anyOfScheme = session.authenticate(QUrl(QStringLiteral("https://example.org/")), QStringLiteral("orvane"));
    auto first = session.authenticate(page, QStringLiteral("orvane"));
    auto second = session.authenticate(page, QStringLiteral("orvane"));
    auto logout = session.authenticate(
        QUrl(QStringLiteral("https://auth.orvane.example/oidc/v1/end_session?post_logout_redirect_uri=orvane://oauth/logout")),
        QStringLiteral("orvane"));

    // Four pages wait now. The logout page is the newest but expects another redirect, so the
    // callback goes to second, the newest page that it fits.
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("orvane://oauth/callback?code=x"))));
    EXPECT_EQ(runTask(std::move(second)), QUrl(QStringLiteral("orvane://oauth/callback?code=x")));
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("orvane://oauth/logout"))));
    EXPECT_EQ(runTask(std::move(logout)), QUrl(QStringLiteral("orvane://oauth/logout")));

    // The first page is newer than anyOfScheme but waits for oauth/callback, so this URL passes it
    // by and it goes on waiting until cancel().
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("orvane://anything"))));
    EXPECT_EQ(runTask(std::move(anyOfScheme)), QUrl(QStringLiteral("orvane://anything")));
    auto anyOfScheme2 = session.authenticate(QUrl(QStringLiteral("https://example.org/")), QStringLiteral("orvane"));
    session.cancel();
    EXPECT_EQ(failureOf(first), AuthError::Case::userCancelled);
    EXPECT_EQ(failureOf(anyOfScheme2), AuthError::Case::userCancelled);
    EXPECT_EQ(AuthError(AuthError::Case::userCancelled).description(), QStringLiteral("Pålogging ble avbrutt"));

    // When the opener reports failure the task ends at once with invalidCallback, and no waiting
    // page is left behind to take a later URL.
    opens = false;
    auto refused = session.authenticate(page, QStringLiteral("orvane"));
    EXPECT_EQ(failureOf(refused), AuthError::Case::invalidCallback);
    EXPECT_FALSE(session.isWaiting());
}

TEST(DefaultAuthWebSession, CallbacksArriveThroughTheHandOff)
{
    RuntimeFolder runtime;
    UrlHandOff handOff;
    ASSERT_TRUE(handOff.listen());
    // No test code calls deliver() here: the session takes the URLs from the hand-off it was
    // given.
    DefaultAuthWebSession session(handOff, [](const QUrl&) { return true; });
    auto waiting = session.authenticate(
        QUrl(QStringLiteral("https://auth.orvane.example/x?redirect_uri=orvane://oauth/callback")), QStringLiteral("orvane"));
    std::thread sender([] { UrlHandOff::send(QUrl(QStringLiteral("orvane://oauth/callback?code=c&state=s"))); });
    EXPECT_EQ(runTask(std::move(waiting)), QUrl(QStringLiteral("orvane://oauth/callback?code=c&state=s")));
    // Joined after the task has run. Joining earlier would block this thread while the sender
    // waits for its event loop.
    sender.join();
}
