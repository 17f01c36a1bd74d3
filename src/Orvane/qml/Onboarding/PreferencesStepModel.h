#pragma once

#include "Tray/PillPlacementSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class UserDefaults;

// The introduction's preferences page: where the recording pill sits,
// meeting detection and starting at login, each written straight to the
// preference the settings window shows too.
//
// Launch at login belongs to the settings: `launchAtLogin` is that object
// (a QObject with the property `isEnabled` and the method
// `setEnabled(bool)`), handed in by the application; without it the row's
// switch is off and disabled.
class PreferencesStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding window")
    Q_PROPERTY(PillPlacementSettings* placement READ placement CONSTANT)
    Q_PROPERTY(bool meetingDetection READ meetingDetection WRITE setMeetingDetection NOTIFY meetingDetectionChanged)
    Q_PROPERTY(QObject* launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString introText READ shownIntroText CONSTANT)
    Q_PROPERTY(QString launchAtLoginTitle READ launchAtLoginTitle CONSTANT)

public:
    static const QString meetingDetectionKey;

    explicit PreferencesStepModel(UserDefaults& defaults, QObject* parent = nullptr);
    ~PreferencesStepModel() override;

    PillPlacementSettings* placement() const { return m_placement; }
    bool meetingDetection() const;
    void setMeetingDetection(bool enabled);
    QObject* launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(QObject* settings);

    // Where the placement takes no effect (Wayland) the pill shows over
    // the application's own window, and there is nothing to choose.
    static QString introText(bool placementTakesEffect = true);
    QString shownIntroText() const;
    static QString launchAtLoginTitle();

Q_SIGNALS:
    void meetingDetectionChanged();
    void launchAtLoginChanged();

private:
    UserDefaults& m_defaults;
    PillPlacementSettings* m_placement = nullptr;
    QPointer<QObject> m_launchAtLogin;
};

} // namespace orvane
