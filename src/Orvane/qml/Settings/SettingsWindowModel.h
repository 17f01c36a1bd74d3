#pragma once

#include "Settings/AccountSettingsModel.h"
#include "Settings/DiagnosticsSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/RecordingSettingsModel.h"
#include "Settings/StorageSettingsModel.h"

#include "OrvaneDesktopAppCore/SettingsTab.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class AppViewModel;
class AppearanceSettings;
class Clock;
class UserDefaults;

// The settings window: five tabs in a fixed order and the one the user
// chose last, kept under "settingsWindow.selectedTab" across launches (a
// stored text that names no tab opens the general tab). It makes each tab's
// model from the application model and the objects the application shares.
class SettingsWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(GeneralSettingsModel* general READ general CONSTANT)
    Q_PROPERTY(AccountSettingsModel* account READ account CONSTANT)
    Q_PROPERTY(RecordingSettingsModel* recording READ recording CONSTANT)
    Q_PROPERTY(StorageSettingsModel* storage READ storage CONSTANT)
    Q_PROPERTY(DiagnosticsSettingsModel* diagnostics READ diagnostics CONSTANT)

public:
    // What the application shares with the window besides its model; each
    // must outlive the window model. The updater is the update controller
    // (see UpdateChecking).
    struct Shared {
        AppearanceSettings* appearance = nullptr;
        LaunchAtLoginSettings* launchAtLogin = nullptr;
        SidebarCountSettings* sidebarCounts = nullptr;
        QObject* updater = nullptr;
        // None: the system's continuous clock.
        Clock* continuousClock = nullptr;
    };

    SettingsWindowModel(AppViewModel& app, Shared shared, QObject* parent = nullptr);
    ~SettingsWindowModel() override;

    // {id, title, symbol} per tab, in order.
    static QVariantList tabs();
    SettingsTab selectedTab() const;
    void setSelectedTab(SettingsTab tab);
    int selectedIndex() const;
    void setSelectedIndex(int index);
    static QString title() { return QStringLiteral("Innstillinger"); }

    GeneralSettingsModel* general() const { return m_general.get(); }
    AccountSettingsModel* account() const { return m_account.get(); }
    RecordingSettingsModel* recording() const { return m_recording.get(); }
    StorageSettingsModel* storage() const { return m_storage.get(); }
    DiagnosticsSettingsModel* diagnostics() const { return m_diagnostics.get(); }

Q_SIGNALS:
    void selectedIndexChanged();

private:
    UserDefaults& m_defaults;
    std::unique_ptr<GeneralSettingsModel> m_general;
    std::unique_ptr<AccountSettingsModel> m_account;
    std::unique_ptr<RecordingSettingsModel> m_recording;
    std::unique_ptr<StorageSettingsModel> m_storage;
    std::unique_ptr<DiagnosticsSettingsModel> m_diagnostics;
};

} // namespace orvane
