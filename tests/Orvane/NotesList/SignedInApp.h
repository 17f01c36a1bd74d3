/*
 * Brings up a back-end peer process and an application model signed in against it, for view tests
 * that need real requests and answers. The constructor plants the account at the peer first and
 * only then launches the model. After that a test works from two sides: it hands model() to a
 * view, and it uses the peer's control routes to plant data, provoke failures and read back what
 * arrived. The state lives at the peer, which is why methods that change it are const here.
 */
#pragma once

#include "../../OrvaneAppCore/Application/AppModelRig.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include "support/NodePeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvane::test {

// The application model signed in to organisation "org-a" of the stateful
// back-end peer, ready to hand its views their models. Sessions, folders and
// shares are planted at the peer, and what the views did is read back there.
class SignedInApp {
public:
    static inline const QString org = QStringLiteral("org-a");

    static QJsonObject folderJson(const QString& id, const QString& name)
    {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("note_count"), 0}};
    }

    explicit SignedInApp(const QJsonArray& folders = {})
    {
        // The peer has to run before the first control request, and its answer gives the address
        // that the model's configuration is built from.
        server.start();
        api = QUrl(server.controlGet(QStringLiteral("/__app")).object().value(QLatin1String("url")).toString());
        const QJsonObject organisation{{QStringLiteral("id"), org},
                                       {QStringLiteral("name"), QStringLiteral("Fjordkontoret")},
                                       {QStringLiteral("slug"), org},
                                       {QStringLiteral("role"), QStringLiteral("member")}};
        // Planted before the model launches, so that its first requests already find the
        // organisation. Folders are keyed by organisation id, here { "org-a": [...] }.
        server.controlPost(QStringLiteral("/__account"),
                           QJsonDocument(QJsonObject{{QStringLiteral("organisations"), QJsonArray{organisation}},
                                                     {QStringLiteral("folders"), QJsonObject{{org, folders}}}}));
        rig = std::make_unique<AppModelRig>(
            peerConfiguration(api, QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("client"), org));
        // Credentials and the chosen organisation must both be in place before launchReady(). The
        // defaults belong to the rig, so neither can be stored until the rig exists.
        rig->plantCredentials();
        storeOrganisationID(OrvaneEnvironment::local, org, rig->defaults);
        rig->launchReady();
    }

    AppViewModel& model() const { return *rig->model; }

    // `count` sessions titled "<title> 1" … with the other fields; their ids.
    QStringList plantSessions(int count, const QString& title = QStringLiteral("Møte"), QJsonObject fields = {}) const
    {
        // Works on the caller's object by copy. A "count" or "title" already among the fields is
        // overwritten by the arguments.
        fields.insert(QStringLiteral("count"), count);
        fields.insert(QStringLiteral("title"), title);
        QStringList ids;
        // The loop keeps the array from toArray() alive for its whole run; the temporaries earlier
        // in the chain are not needed once that array exists.
        for (const QJsonValue id : server.controlPost(QStringLiteral("/__store/sessions"), QJsonDocument(fields))
                                       .object()
                                       .value(QLatin1String("ids"))
                                       .toArray())
            ids.append(id.toString());
        return ids;
    }

    // One session with notes: { title, notes: [{ status }], ... }; its id and its notes' ids.
    QJsonObject plantSession(const QJsonObject& session) const
    {
        return server.controlPost(QStringLiteral("/__store/session"), QJsonDocument(session)).object();
    }

    // Asks the peer anew on each call, so the result is a snapshot: call again after an action
    // instead of keeping an old one.
    QJsonObject store() const { return server.controlGet(QStringLiteral("/__store")).object(); }

    // The ids in the order the store lists them, for example idsIn("sessions"). A name the store
    // does not have gives an empty list, just as an empty list does, so a misspelt name passes a
    // check for emptiness.
    QStringList idsIn(const QString& list) const
    {
        QStringList ids;
        for (const QJsonValue item : store().value(list).toArray())
            ids.append(item.toObject().value(QLatin1String("id")).toString());
        return ids;
    }

    // Returns an empty object when no session has the id, so check isEmpty() before reading fields
    // from it.
    QJsonObject session(const QString& id) const
    {
        for (const QJsonValue item : store().value(QLatin1String("sessions")).toArray()) {
            if (item.toObject().value(QLatin1String("id")).toString() == id)
                return item.toObject();
        }
        return {};
    }

    // The next `times` requests of that method to a path matching the
    // pattern get the status, before any route sees them.
    void refuse(const QString& method, const QString& pathPattern, int status = 500, int times = 1) const
    {
        server.controlPost(QStringLiteral("/__refuse"), QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                                                                  {QStringLiteral("path"), pathPattern},
                                                                                  {QStringLiteral("status"), status},
                                                                                  {QStringLiteral("times"), times}}));
    }

    // While on, no request to the back-end is answered.
    void silence(bool on) const
    {
        // Nothing in this class switches it back, so a test that turns it on has to turn it off
        // itself when it wants answers again.
        server.controlPost(QStringLiteral("/__silence"), QJsonDocument(QJsonObject{{QStringLiteral("on"), on}}));
    }

    // Each organisation's shares, targets, shared notes and policy.
    void setLists(QJsonObject lists) const
    {
        // Inserted last, so an "org" given by the caller is replaced and the lists land on the
        // organisation the model is signed in to.
        lists.insert(QStringLiteral("org"), org);
        server.controlPost(QStringLiteral("/__lists"), QJsonDocument(lists));
    }

    // Only this organisation's part of the answer. A level that is absent reads as an empty
    // object, so the chain needs no checks on the way.
    QJsonObject lists() const
    {
        return server.controlGet(QStringLiteral("/__lists"))
            .object()
            .value(QLatin1String("orgs"))
            .toObject()
            .value(org)
            .toObject();
    }

    void failList(const QString& method, const QString& path, int status = 500, int times = 1) const
    {
        server.controlPost(QStringLiteral("/__lists/fail"), QJsonDocument(QJsonObject{{QStringLiteral("method"), method},
                                                                                      {QStringLiteral("path"), path},
                                                                                      {QStringLiteral("status"), status},
                                                                                      {QStringLiteral("times"), times}}));
    }

    // Takes back a failure set with failList(); give it the same method and path.
    void answerList(const QString& method, const QString& path) const
    {
        server.controlPost(QStringLiteral("/__lists/unfail"),
                           QJsonDocument(QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("path"), path}}));
    }

    // Declared before the rig and therefore destroyed after it: the application model goes away
    // while the peer object still exists.
    NodePeer server{QStringLiteral("server.mjs")};
    QUrl api;
    std::unique_ptr<AppModelRig> rig;
};

} // namespace orvane::test
