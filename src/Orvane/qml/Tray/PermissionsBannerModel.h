#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppViewModel;
class PermissionManager;

// The tray panel's warning while the sound server lacks what a recording
// needs: a row for the microphone and one for the system sound, each with
// what to do and a button that looks again. QML makes one with
// `PermissionsBannerModel { app: … }`.
class PermissionsBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool microphoneMissing READ microphoneMissing NOTIFY changed)
    Q_PROPERTY(QString microphoneAction READ microphoneAction NOTIFY changed)
    Q_PROPERTY(QString microphoneHelp READ microphoneHelp NOTIFY changed)
    Q_PROPERTY(bool screenMissing READ screenMissing NOTIFY changed)
    Q_PROPERTY(QString screenAction READ screenAction NOTIFY changed)
    Q_PROPERTY(QString screenHelp READ screenHelp NOTIFY changed)

public:
    explicit PermissionsBannerModel(QObject* parent = nullptr);

    QObject* app() const;
    void setApp(QObject* app);

    bool shown() const;
    static QString text();
    bool microphoneMissing() const;
    QString microphoneAction() const;
    QString microphoneHelp() const;
    bool screenMissing() const;
    QString screenAction() const;
    QString screenHelp() const;

    Q_INVOKABLE void microphoneActionTriggered();
    Q_INVOKABLE void screenActionTriggered();

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    PermissionManager* permissions() const;

    QPointer<AppViewModel> m_app;
    QMetaObject::Connection m_microphone;
    QMetaObject::Connection m_screen;
};

} // namespace orvane
