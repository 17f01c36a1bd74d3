#pragma once

#include "OrvaneAppCore/Stores/StoreList.h"
#include "OrvaneAppCore/Stores/StoreListModel.h"

#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvaneClient/Templates/LibraryTemplate.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace orvane {

class DravikClient;

// The user's templates that can take a recording, in display order, and the
// organisation's template library in the server's order, each with its load
// state. Favouriting shows at once and goes back when the server refuses.
//
// Every write of either list is announced, also of an equal list; the flags
// and texts only when they change. Main thread only; the client must outlive
// the store.
class TemplatesStore final : public QObject, public OrgScopedStore {
    Q_OBJECT
    Q_PROPERTY(orvane::StoreListModelBase* userTemplates READ userTemplatesModel CONSTANT)
    Q_PROPERTY(bool userHasEverLoaded READ userHasEverLoaded NOTIFY userHasEverLoadedChanged)
    Q_PROPERTY(QString userErrorMessage READ userErrorText NOTIFY userErrorMessageChanged)
    Q_PROPERTY(orvane::StoreListModelBase* libraryTemplates READ libraryTemplatesModel CONSTANT)
    Q_PROPERTY(bool libraryHasEverLoaded READ libraryHasEverLoaded NOTIFY libraryHasEverLoadedChanged)
    Q_PROPERTY(QString libraryErrorMessage READ libraryErrorText NOTIFY libraryErrorMessageChanged)

public:
    using Log = std::function<void(const QString&)>;

    struct UserTemplateRows {
        static QString key(const UserTemplate& t) { return t.id; }
        static const std::array<StoreListRole<UserTemplate>, 7> roles;
    };
    struct LibraryTemplateRows {
        static QString key(const LibraryTemplate& t) { return t.id; }
        static const std::array<StoreListRole<LibraryTemplate>, 7> roles;
    };

    TemplatesStore(DravikClient& client, Log log, QObject* parent = nullptr);

    const QList<UserTemplate>& userTemplates() const { return m_user.items(); }
    bool userHasEverLoaded() const { return m_user.hasEverLoaded(); }
    const std::optional<QString>& userErrorMessage() const { return m_user.errorMessage(); }
    ListLoadState userLoadState() const { return m_user.loadState(); }
    StoreListModelBase* userTemplatesModel() { return m_user.model(); }

    const QList<LibraryTemplate>& libraryTemplates() const { return m_library.items(); }
    bool libraryHasEverLoaded() const { return m_library.hasEverLoaded(); }
    const std::optional<QString>& libraryErrorMessage() const { return m_library.errorMessage(); }
    ListLoadState libraryLoadState() const { return m_library.loadState(); }
    StoreListModelBase* libraryTemplatesModel() { return m_library.model(); }

    // Both lists empty, all flags false, no error texts. Loads still running
    // change nothing when they end.
    void reset() override;
    // The user templates only: the library loads when a view asks for it.
    QCoro::Task<void> refreshForActiveOrg() override;

    // Loads never throw: a failure ends in the error text (empty list only)
    // and a log line.
    QCoro::Task<void> refreshUserTemplates();
    QCoro::Task<void> retryUserTemplates();
    QCoro::Task<void> refreshLibrary();
    QCoro::Task<void> retryLibrary();

    // Moves the template to its new place at once; when the server refuses,
    // it goes back and the client's error is thrown. An unknown id still
    // sends the request and changes nothing here.
    QCoro::Task<void> setFavorite(QString userTemplateID, bool isFavorite);
    // On success reloads the user templates, then the library; a failure is
    // thrown and changes nothing.
    QCoro::Task<void> addToCollection(QString templateID);

Q_SIGNALS:
    void userTemplatesChanged();
    void userHasEverLoadedChanged();
    void userErrorMessageChanged();
    void libraryTemplatesChanged();
    void libraryHasEverLoadedChanged();
    void libraryErrorMessageChanged();

private:
    QString userErrorText() const { return userErrorMessage().value_or(QString()); }
    QString libraryErrorText() const { return libraryErrorMessage().value_or(QString()); }
    void log(const QString& line) const;

    DravikClient& m_client;
    Log m_log;
    StoreList<UserTemplate, UserTemplateRows> m_user;
    StoreList<LibraryTemplate, LibraryTemplateRows> m_library;
};

} // namespace orvane
