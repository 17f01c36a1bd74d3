/*
 * Lists the microphones for a menu, with the system default fixed at row 0 and device i of m_rows
 * at row i + 1. The rows are a copy of the store's list, replaced only in devicesChanged() so that
 * views get matching row signals. The selection is not kept here but read from the store, and
 * choose() writes it there, switching a running recording too where that is allowed.
 */
#include "Tray/MicrophoneMenuModel.h"

#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QTimer>

namespace orvane {

using namespace Qt::StringLiterals;

const QString MicrophoneMenuModel::systemDefaultName = u"Systemets standard"_s;

// A selected device that is no longer listed gets the default's name, in step with selectedRow(),
// which then answers 0.
QString MicrophoneMenuModel::labelFor(const std::optional<QString>& selectedUID, const std::vector<AudioInputDevice>& available)
{
    if (!selectedUID)
        return systemDefaultName;
    for (const AudioInputDevice& device : available)
        if (device.uid == *selectedUID)
            return device.name;
    return systemDefaultName;
}

MicrophoneMenuModel::MicrophoneMenuModel(MicDeviceStore& store, RecordingCoordinator* recording, bool allowsLiveSwitch,
                                         QObject* parent)
    : QAbstractListModel(parent),
      m_store(store),
      m_recording(recording),
      m_allowsLiveSwitch(allowsLiveSwitch),
      m_rows(store.available())
{
    connect(&m_store, &MicDeviceStore::availableChanged, this, &MicrophoneMenuModel::devicesChanged);
    connect(&m_store, &MicDeviceStore::selectedUIDChanged, this, [this] {
        // The old and the new selection both change, so the whole range is announced; row 0 exists
        // even without devices.
        if (!m_rows.empty() || rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
        Q_EMIT selectionChanged();
    });
}

MicrophoneMenuModel::~MicrophoneMenuModel() = default;

void MicrophoneMenuModel::devicesChanged()
{
    // The device list is small and its rows carry no view state worth
    // keeping, but removing and inserting by rows keeps an open menu steady.
    const std::vector<AudioInputDevice>& next = m_store.available();
    if (!m_rows.empty()) {
        // Row 0 stays throughout. Going from three devices to two removes rows 1 to 3, then
        // inserts rows 1 to 2.
        beginRemoveRows(QModelIndex(), 1, int(m_rows.size()));
        m_rows.clear();
        endRemoveRows();
    }
    if (!next.empty()) {
        beginInsertRows(QModelIndex(), 1, int(next.size()));
        m_rows = next;
        endInsertRows();
    }
    // The label may change without a new selection, as when the selected device disappears or
    // returns.
    Q_EMIT selectionChanged();
}

int MicrophoneMenuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + 1;
}

QVariant MicrophoneMenuModel::data(const QModelIndex& index, int role) const
{
    // A row that passes is at most m_rows.size(), so row - 1 below stays within the vector.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return row == 0 ? systemDefaultName : m_rows[std::size_t(row - 1)].name;
    case UidRole:
        return row == 0 ? QString() : m_rows[std::size_t(row - 1)].uid;
    case SelectedRole:
        return row == selectedRow();
    default:
        return {};
    }
}

QHash<int, QByteArray> MicrophoneMenuModel::roleNames() const
{
    return {{NameRole, "name"}, {UidRole, "uid"}, {SelectedRole, "selected"}};
}

QString MicrophoneMenuModel::label() const
{
    return labelFor(m_store.selectedUID(), m_rows);
}

int MicrophoneMenuModel::selectedRow() const
{
    const std::optional<QString> uid = m_store.selectedUID();
    if (!uid)
        return 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].uid == *uid)
            return int(i) + 1;
    return 0;
}

void MicrophoneMenuModel::choose(int row)
{
    // The last valid row equals m_rows.size() because of the default row; anything outside is
    // ignored.
    if (row < 0 || row > int(m_rows.size()))
        return;
    // The uid is copied before the store is told, so the delayed switch does not depend on rows
    // that may change meanwhile. No value means the system default.
    const std::optional<QString> uid = row == 0 ? std::nullopt : std::optional<QString>(m_rows[std::size_t(row - 1)].uid);
    m_store.setSelectedUID(uid);
    if (!m_allowsLiveSwitch || !m_recording || !m_recording->hasActiveRecording())
        return;
    const QPointer<RecordingCoordinator> recording = m_recording;
    QTimer::singleShot(0, recording, [recording, uid] {
        // The recording may have ended between the choice and this event-loop turn, so it is
        // checked again.
        if (recording && recording->hasActiveRecording())
            recording->switchMicrophone(uid);
    });
}

// The rows change only if the store then emits availableChanged.
void MicrophoneMenuModel::refresh()
{
    m_store.refresh();
}

} // namespace orvane
