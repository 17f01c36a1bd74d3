#pragma once

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevice.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

class MicDeviceStore;
class RecordingCoordinator;

// The microphone menu: "Systemets standard" and every input the store lists,
// in its order (two inputs of one name are told apart by their uid only).
// A choice is stored; where the menu may switch a live recording
// (allowsLiveSwitch) it also moves the running capture to it. Main thread
// only.
class MicrophoneMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed to the views by the tray")
    Q_PROPERTY(QString label READ label NOTIFY selectionChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(bool allowsLiveSwitch READ allowsLiveSwitch CONSTANT)

public:
    enum Role { NameRole = Qt::UserRole + 1, UidRole, SelectedRole };

    static const QString systemDefaultName;

    // The menu's label: the chosen input's name, or "Systemets standard"
    // for the default or an input that is no longer present.
    static QString labelFor(const std::optional<QString>& selectedUID, const std::vector<AudioInputDevice>& available);

    MicrophoneMenuModel(MicDeviceStore& store, RecordingCoordinator* recording, bool allowsLiveSwitch, QObject* parent = nullptr);
    ~MicrophoneMenuModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString label() const;
    int selectedRow() const;
    bool allowsLiveSwitch() const { return m_allowsLiveSwitch; }

    // Row 0 is the system default.
    Q_INVOKABLE void choose(int row);
    // The menu is about to show: the inputs as they are now.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void selectionChanged();

private:
    void devicesChanged();

    MicDeviceStore& m_store;
    QPointer<RecordingCoordinator> m_recording;
    const bool m_allowsLiveSwitch;
    std::vector<AudioInputDevice> m_rows;
};

} // namespace orvane
