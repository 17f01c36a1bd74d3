#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppViewModel;
class VersionGate;

// Whether the service still accepts this version, for the views that stand
// aside for the blocking update screen: blocked exactly while the model's
// version gate presents its blocked state. The versions the state carries
// are not shown. QML makes one with `VersionGateModel { app: … }`. Main
// thread only.
class VersionGateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString updateLabel READ updateLabel CONSTANT)

public:
    explicit VersionGateModel(QObject* parent = nullptr);
    ~VersionGateModel() override;

    QObject* app() const;
    // Anything but an application model counts as none: never blocked.
    void setApp(QObject* app);

    bool blocked() const { return m_blocked; }
    static QString title() { return QStringLiteral("Oppdatering kreves"); }
    static QString message()
    {
        return QStringLiteral("Denne versjonen av Orvane støttes ikke lenger. Oppdater for å fortsette.");
    }
    static QString updateLabel() { return QStringLiteral("Oppdater"); }

Q_SIGNALS:
    void appChanged();
    // Only when blocked really changes.
    void blockedChanged();

private:
    void refresh();

    QPointer<AppViewModel> m_app;
    QMetaObject::Connection m_gateConnection;
    bool m_blocked = false;
};

} // namespace orvane
