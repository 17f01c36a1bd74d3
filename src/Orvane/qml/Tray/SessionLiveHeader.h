#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

class AppViewModel;
class LiveRecording;
class MicrophoneMenuModel;
class SessionCoordinator;

// Whether a session's pane shows the live recording header, and what that
// header reads and acts on: it is shown exactly while this application's
// session coordinator records that session. The recording objects are made
// for the application the pane belongs to and live as long as this object.
class SessionLiveHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString sessionID READ sessionID WRITE setSessionID NOTIFY sessionIDChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(orvane::LiveRecording* live READ live NOTIFY appChanged)
    Q_PROPERTY(orvane::MicrophoneMenuModel* microphones READ microphones NOTIFY appChanged)
    Q_MOC_INCLUDE("OrvaneAppCore/Application/AppViewModel.h")
    Q_MOC_INCLUDE("Tray/LiveRecording.h")
    Q_MOC_INCLUDE("Tray/MicrophoneMenuModel.h")

public:
    explicit SessionLiveHeader(QObject* parent = nullptr);
    ~SessionLiveHeader() override;

    // The session being recorded in that phase; none outside a recording.
    static std::optional<QString> recordingSessionID(const SessionCoordinator& session);

    AppViewModel* app() const;
    void setApp(AppViewModel* app);
    QString sessionID() const { return m_sessionID; }
    void setSessionID(const QString& sessionID);
    bool shown() const { return m_shown; }
    LiveRecording* live() const { return m_live.get(); }
    MicrophoneMenuModel* microphones() const { return m_microphones.get(); }

Q_SIGNALS:
    void appChanged();
    void sessionIDChanged();
    void shownChanged();

private:
    void follow();

    QPointer<AppViewModel> m_app;
    QString m_sessionID;
    bool m_shown = false;
    std::unique_ptr<LiveRecording> m_live;
    std::unique_ptr<MicrophoneMenuModel> m_microphones;
    QMetaObject::Connection m_phaseConnection;
};

} // namespace orvane
