#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Organisations/OrganisationSwitch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The account tab: who is signed in, the organisation (a menu when the user
// has more than one), and the sign-out. The sign-out asks first when audio
// the back-end has not received would be lost, naming how much; a keyring
// that keeps the credentials leaves the user signed in, says so and offers
// the same step again. The rows exist only in the ready phase, so nothing
// here changes while a recording starts, runs or is finished.
class AccountSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QObject* app READ app CONSTANT)
    Q_PROPERTY(bool showsForm READ showsForm NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString organisationName READ organisationName NOTIFY accountChanged)
    Q_PROPERTY(bool hasOrganisationMenu READ hasOrganisationMenu NOTIFY accountChanged)
    Q_PROPERTY(QStringList organisationNames READ organisationNames NOTIFY accountChanged)
    Q_PROPERTY(int organisationIndex READ organisationIndex NOTIFY accountChanged)
    Q_PROPERTY(QString signOutHelp READ signOutHelp NOTIFY accountChanged)
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY signOutStateChanged)
    Q_PROPERTY(bool signingOut READ isSigningOut NOTIFY signOutStateChanged)

public:
    explicit AccountSettingsModel(AppViewModel& app, QObject* parent = nullptr);

    QObject* app() const { return m_app; }
    bool showsForm() const;
    // The e-mail address, or the user's id when the profile has none.
    QString email() const;
    QString organisationName() const;
    bool hasOrganisationMenu() const { return !m_options.isEmpty(); }
    // By name, ignoring case.
    QStringList organisationNames() const;
    int organisationIndex() const;
    QString signOutHelp() const;
    // The question before unsent audio is deleted; empty when none is asked.
    QString confirmation() const { return m_confirmation; }

    // Switches to the organisation of that menu row; the active one, a row
    // out of range or a model that refuses changes nothing.
    Q_INVOKABLE void chooseOrganisation(int index);
    // Ignored while a sign-out runs: "Logg ut" is disabled meanwhile.
    Q_INVOKABLE void signOut();
    // Signs out although unsent audio is deleted; ignored while a sign-out runs.
    Q_INVOKABLE void confirmSignOut();
    Q_INVOKABLE void cancelSignOut();

    bool isSigningOut() const { return m_running; }

Q_SIGNALS:
    void accountChanged();
    void signOutStateChanged();
    void signOutFinished();

private:
    enum class Step { signOut, confirm };

    void refresh();
    void setConfirmation(QString confirmation);
    static QCoro::Task<void> run(QPointer<AccountSettingsModel> self, QPointer<AppViewModel> app, Step step);

    QPointer<AppViewModel> m_app;
    QList<OrganisationSwitch::Option> m_options;
    QString m_confirmation;
    bool m_running = false;
};

} // namespace orvane
