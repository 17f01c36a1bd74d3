#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"
#include "SignIn/SignInModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppViewModel;

// The introduction's sign-in page: one layout per session phase with its
// own texts, acting through the sign-in surfaces' model (sign in, pick an
// organisation, open the web application, sign out).
class SignInStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding window")
    Q_PROPERTY(Layout layout READ layout NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString noAccessMessage READ noAccessMessage NOTIFY changed)
    Q_PROPERTY(QString userLine READ userLine NOTIFY changed)
    Q_PROPERTY(QString organisationLine READ organisationLine NOTIFY changed)
    // The sign-in waits for the browser: it can be given up or started over.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* organisations READ organisations CONSTANT)

public:
    enum class Layout { SignedOut, SigningIn, OrgPicking, NoAccess, Ready, Recording };
    Q_ENUM(Layout)

    explicit SignInStepModel(AppViewModel& app, QObject* parent = nullptr);
    ~SignInStepModel() override;

    static Layout layoutFor(const SessionPhase& phase);
    // The e-mail address, or the user's id when the profile has none.
    static QString userLine(const UserProfile& user);

    Layout layout() const { return m_layout; }
    QString errorText() const { return m_errorText; }
    QString noAccessMessage() const { return m_noAccessMessage; }
    QString userLine() const { return m_userLine; }
    QString organisationLine() const { return m_organisationLine; }
    bool canCancel() const;
    QAbstractItemModel* organisations() const;
    SignInModel& actions() const { return *m_actions; }

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void chooseOrganisation(int row);
    Q_INVOKABLE void openInBrowser();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void retrySignIn();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<AppViewModel> m_app;
    SignInModel* m_actions = nullptr;
    Layout m_layout = Layout::SignedOut;
    QString m_errorText;
    QString m_noAccessMessage;
    QString m_userLine;
    QString m_organisationLine;
};

} // namespace orvane
