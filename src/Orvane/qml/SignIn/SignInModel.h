#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Wire/Organisation.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace orvane {

class AppViewModel;
class DefaultAuthWebSession;

// The organisations of the picker, one row each, told apart by id.
struct OrganisationRows {
    static QString key(const Organisation& organisation) { return organisation.id; }
    static constexpr std::array roles{
        StoreListRole<Organisation>{"organisationID", [](const Organisation& o) { return QVariant(o.id); }},
        StoreListRole<Organisation>{"name", [](const Organisation& o) { return QVariant(o.name); }},
        StoreListRole<Organisation>{"role", [](const Organisation& o) { return QVariant(o.role.value_or(QString())); }},
        StoreListRole<Organisation>{"hasRole", [](const Organisation& o) { return QVariant(o.role.has_value()); }},
    };
};
using OrganisationList = StoreListModel<Organisation, OrganisationRows>;

// What the sign-in surfaces show and do, over the application model: which
// surface stands in front of the content in the current session phase, the
// texts of the gate, the tray sections and the organisation picker, and the
// four actions (sign in, sign out, open the web application, pick an
// organisation). Every action starts its work and returns at once; what the
// user sees next follows from the phase the session coordinator sets.
//
// QML makes one with `SignInModel { app: … }`; C++ hosts may make it with
// the model. Main thread only.
class SignInModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(Surface surface READ surface NOTIFY stateChanged)
    Q_PROPERTY(bool showsContent READ showsContent NOTIFY stateChanged)
    // The browser sign-in waits for the provider's return: it can be given
    // up or started over.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY stateChanged)
    Q_PROPERTY(QString noAccessMessage READ noAccessMessage NOTIFY stateChanged)
    Q_PROPERTY(QString gateMessage READ gateMessage NOTIFY gateMessageChanged)
    Q_PROPERTY(QString signedOutHeadline READ signedOutHeadline CONSTANT)
    Q_PROPERTY(QString welcomeTitle READ welcomeTitle CONSTANT)
    Q_PROPERTY(QString welcomeSubtitle READ welcomeSubtitle NOTIFY gateMessageChanged)
    Q_PROPERTY(QString welcomeWaitingText READ welcomeWaitingText CONSTANT)
    Q_PROPERTY(QAbstractItemModel* organisations READ organisations CONSTANT)
    Q_PROPERTY(QString signOutConfirmation READ signOutConfirmation NOTIFY signOutConfirmationChanged)
    // Fixed texts, here so that every word of the surfaces is in one place.
    Q_PROPERTY(QString gateTitle READ gateTitle CONSTANT)
    Q_PROPERTY(QString signingInText READ signingInText CONSTANT)
    Q_PROPERTY(QString signedOutHint READ signedOutHint CONSTANT)
    Q_PROPERTY(QString noAccessTitle READ noAccessTitle CONSTANT)
    Q_PROPERTY(QString signInLabel READ signInLabel CONSTANT)
    Q_PROPERTY(QString openInBrowserLabel READ openInBrowserLabel CONSTANT)
    Q_PROPERTY(QString signOutLabel READ signOutLabel CONSTANT)
    Q_PROPERTY(QString confirmSignOutLabel READ confirmSignOutLabel CONSTANT)
    Q_PROPERTY(QString pickerCaption READ pickerCaption CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)

public:
    enum class Surface {
        Content = int(AuthGate::Surface::content),
        SignIn = int(AuthGate::Surface::signIn),
        SigningIn = int(AuthGate::Surface::signingIn),
        NoAccess = int(AuthGate::Surface::noAccess),
        OrgPicking = int(AuthGate::Surface::orgPicking),
    };
    Q_ENUM(Surface)

    // Opens an address in the desktop's default handler.
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit SignInModel(QObject* parent = nullptr);
    explicit SignInModel(AppViewModel& app, QObject* parent = nullptr);
    ~SignInModel() override;

    QObject* app() const;
    // Anything but an application model counts as none: signed out, and
    // the actions do nothing.
    void setApp(QObject* app);
    // The desktop's handler unless a test says otherwise.
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    Surface surface() const { return m_state.surface; }
    bool showsContent() const { return m_state.surface == Surface::Content; }
    bool canCancel() const { return m_state.canCancel; }
    QString signInError() const { return m_state.signInError; }
    QString noAccessMessage() const { return m_state.noAccessMessage; }
    QString gateMessage() const;
    static QString signedOutHeadline();
    static QString welcomeTitle();
    QString welcomeSubtitle() const;
    static QString welcomeWaitingText() { return QStringLiteral("Åpner pålogging i nettleseren…"); }
    QAbstractItemModel* organisations() { return &m_organisations; }
    const OrganisationList& organisationList() const { return m_organisations; }
    QString signOutConfirmation() const { return m_signOutConfirmation; }

    static QString gateTitle() { return QStringLiteral("Ikke pålogget"); }
    static QString signingInText() { return QStringLiteral("Åpner pålogging…"); }
    static QString signedOutHint() { return QStringLiteral("Pålogging åpnes i nettleseren og returnerer automatisk til appen."); }
    static QString noAccessTitle() { return QStringLiteral("Ingen tilgang"); }
    static QString signInLabel() { return QStringLiteral("Logg inn"); }
    static QString openInBrowserLabel() { return QStringLiteral("Åpne i nettleser"); }
    static QString signOutLabel() { return QStringLiteral("Logg ut"); }
    static QString confirmSignOutLabel() { return QStringLiteral("Logg ut likevel"); }
    static QString pickerCaption() { return QStringLiteral("Velg organisasjon"); }
    static QString cancelLabel() { return QStringLiteral("Avbryt"); }
    static QString retryLabel() { return QStringLiteral("Prøv igjen"); }

    // Starts the browser sign-in through the session coordinator.
    Q_INVOKABLE void signIn();
    // Gives up the browser sign-in that waits for the provider's return:
    // signed out again, without an error.
    Q_INVOKABLE void cancelSignIn();
    // Gives it up and, once it has ended, starts a new one in the browser.
    Q_INVOKABLE void retrySignIn();
    // Starts the sign-out. When audio the back-end has not received would
    // be lost, nothing is wiped and signOutConfirmation says what; then
    // confirmSignOut signs out all the same.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void confirmSignOut();
    // Opens the web application of the model's environment.
    Q_INVOKABLE void openInBrowser();
    // Picks the organisation of that row of `organisations`, if the phase
    // still asks for a pick when the choice is made.
    Q_INVOKABLE void chooseOrganisation(int row);
    // The same with the organisation's value, which need not be listed.
    void choose(const Organisation& organisation);

Q_SIGNALS:
    void appChanged();
    // Fires only when the surface, the error or the no-access message changed.
    void stateChanged();
    void gateMessageChanged();
    void signOutConfirmationChanged();

private:
    struct State {
        Surface surface = Surface::SignIn;
        QString signInError;
        QString noAccessMessage;
        bool canCancel = false;

        friend bool operator==(const State&, const State&) = default;
    };

    SessionPhase phase() const;
    DefaultAuthWebSession* browserSession() const;
    void refresh();
    void setSignOutConfirmation(const QString& text);
    static QCoro::Task<void> runSignOut(QPointer<SignInModel> self, QPointer<AppViewModel> app);

    QPointer<AppViewModel> m_app;
    QMetaObject::Connection m_phaseConnection;
    QMetaObject::Connection m_organisationsConnection;
    QMetaObject::Connection m_environmentConnection;
    QMetaObject::Connection m_browserConnection;
    bool m_retryAfterCancel = false;
    State m_state;
    OrganisationList m_organisations;
    QString m_signOutConfirmation;
    UrlOpener m_urlOpener;
};

} // namespace orvane
