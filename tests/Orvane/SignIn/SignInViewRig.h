#pragma once

// What the view tests of the sign-in surfaces share: real windows on the
// test session's X server over an application model against the identity
// provider and the stateful back-end, found and driven as a person would.
#include "SignIn/SignInModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"

#include "../../OrvaneAppCore/Application/AppModelRig.h"
#include "../../OrvaneAppCore/Session/SessionPeers.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvane::test {

inline QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, matches))
            return found;
    }
    return nullptr;
}

// The peers live for the suite; each test has its own keyring service,
// support folder and preferences, and at most one window.
struct SignInViewRig : ::testing::Test {
    static inline const QJsonObject fjord = organisationJson(QStringLiteral("o-a"), QStringLiteral("Fjordkontoret"));
    static inline const QJsonObject bergen{{QStringLiteral("id"), QStringLiteral("o-b")},
                                           {QStringLiteral("name"), QStringLiteral("Bergen")}};

    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    explicit SignInViewRig(AppModelRig::Clocks clocks = AppModelRig::Clocks::system)
        : rig(*new AppModelRig(peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID),
                               clocks))
    {
        peers().setAccount(QJsonObject{{QStringLiteral("organisations"), QJsonArray{fjord, bergen}}});
    }

    ~SignInViewRig() override
    {
        // The window goes before the model it shows. The model itself stays
        // for the rest of the run: stopping its feed makes it ask the keyring
        // for credentials once more, and an answer that arrives after the
        // model is gone resumes into freed memory.
        window.reset();
        if (rig.model && rig.model->liveUpdates())
            rig.model->liveUpdates()->stop();
    }

    static SessionPeers& peers() { return *s_peers; }

    // A launch whose restore found nobody signed in.
    AppViewModel& launched()
    {
        AppViewModel& model = rig.launch();
        EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }, 30s));
        EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
        return model;
    }

    // The window of this QML over the model, shown and active; none when
    // the QML does not load.
    QQuickWindow* show(const QByteArray& qml, AppViewModel& model, QVariantMap properties = {})
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("SignInViewRig.qml"))));
        // Qt 6.4 crashes making a component that failed to load.
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        properties.insert(QStringLiteral("app"), QVariant::fromValue<QObject*>(&model));
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties)));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        return activated(*window);
    }

    // Keys go to the active window only.
    static QQuickWindow* activated(QQuickWindow& shown)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
        shown.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
        return &shown;
    }

    // Searched in the item tree: the rows a repeater makes have no QObject parent.
    QQuickItem* named(const QString& name) const
    {
        return findItem(window->contentItem(), [&](QQuickItem* item) { return item->objectName() == name; });
    }

    // The visible button with this label.
    QQuickItem* button(const QString& label) const
    {
        return findItem(window->contentItem(), [&](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == label;
        });
    }

    // The visible text item showing exactly this text.
    QQuickItem* shownText(const QString& text) const
    {
        return findItem(window->contentItem(), [&](QQuickItem* item) {
            return item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text;
        });
    }

    void click(QQuickItem* item) const
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The sign-in model of the item with this object name.
    SignInModel* modelOf(const QString& name) const
    {
        QQuickItem* item = named(name);
        return item ? item->property("model").value<SignInModel*>() : nullptr;
    }

    static bool waitForSurface(SignInModel& model, SignInModel::Surface surface)
    {
        return waitUntil([&] { return model.surface() == surface; }, 60s);
    }

    // Keeps the bootstrap's user fetch, made before any organisation is
    // active, from being answered: the sign-in stays in its waiting phase.
    static void holdUserFetch()
    {
        peers().server->controlPost(QStringLiteral("/__hold"),
                                    QJsonDocument(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/users/me")}}));
    }

    static inline SessionPeers* s_peers = nullptr;
    // Never deleted (see the destructor).
    AppModelRig& rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace orvane::test
