/*
 * Keeps the chosen microphone and the list of inputs in step with the settings and the system's
 * devices. The constructor loads both, then starts an observer whose callback refreshes the list
 * and drops a choice that has disappeared. Changes pass through setters that signal only when the
 * value differs. Recording asks for a device from the cached list, so the answer is as fresh as
 * the last refresh.
 */
#include "OrvaneDesktopAppCore/MicDeviceStore.h"

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace orvane {

QString MicDeviceStore::selectedUIDKey()
{
    return QStringLiteral("orvane.selectedMicUID");
}

MicDeviceStore::MicDeviceStore(UserDefaults& defaults, Log log, QObject* parent)
    : QObject(parent),
      m_defaults(&defaults),
      m_log(std::move(log)),
      m_observer(this)
{
    // Read without writing back: what is stored is already the choice.
    m_selectedUID = m_defaults->stringValue(selectedUIDKey());
    // A stored choice missing from this first list is not dropped here; that is left to refresh.
    m_available = AudioInputDevices::all();
    // Becomes null when the store is destroyed, so a late callback returns without touching it.
    QPointer<MicDeviceStore> self(this);
    m_observer.start([self] {
        if (!self)
            return;
        // The members have no lock, so a callback on another thread ends the program instead of
        // racing.
        if (QThread::currentThread() != self->thread())
            qFatal("MicDeviceStore: device-list change delivered off the store's thread");
        self->refresh();
    });
}

MicDeviceStore::~MicDeviceStore()
{
    m_observer.stop();
}

void MicDeviceStore::setSelectedUID(const std::optional<QString>& uid)
{
    if (uid == m_selectedUID)
        return;
    m_selectedUID = uid;
    if (m_selectedUID)
        m_defaults->setValue(selectedUIDKey(), *m_selectedUID);
    else
        m_defaults->remove(selectedUIDKey());
    // Sent after both the member and the stored value are updated, so listeners read the new
    // choice.
    Q_EMIT selectedUIDChanged();
}

void MicDeviceStore::setSelectedUIDText(const QString& uid)
{
    setSelectedUID(uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
}

std::optional<AudioInputDevice> MicDeviceStore::resolveForRecording() const
{
    if (m_selectedUID) {
        const auto found = std::find_if(m_available.begin(), m_available.end(),
                                        [&](const AudioInputDevice& device) { return device.uid == *m_selectedUID; });
        if (found != m_available.end())
            return *found;
        if (m_log)
            m_log(QStringLiteral("selected mic ") + *m_selectedUID + QStringLiteral(" unavailable — falling back to default"));
        // The choice itself is kept; only this recording uses the default input.
        return std::nullopt;
    }
    // The default is looked up in the list so that the caller gets its name and id too.
    const auto defaultUID = AudioInputDevices::defaultInputDeviceUID();
    if (!defaultUID)
        return std::nullopt;
    const auto found = std::find_if(m_available.begin(), m_available.end(),
                                    [&](const AudioInputDevice& device) { return device.uid == *defaultUID; });
    if (found == m_available.end())
        return std::nullopt;
    return *found;
}

void MicDeviceStore::refresh()
{
    // The list is replaced first, because the choice is then checked against it.
    setAvailable(AudioInputDevices::all());
    if (!m_selectedUID)
        return;
    const bool stillThere = std::any_of(m_available.begin(), m_available.end(),
                                        [&](const AudioInputDevice& device) { return device.uid == *m_selectedUID; });
    // This also removes the stored key, so plugging the device back in does not select it again.
    if (!stillThere)
        setSelectedUID(std::nullopt);
}

void MicDeviceStore::setAvailable(std::vector<AudioInputDevice> devices)
{
    if (devices == m_available)
        return;
    m_available = std::move(devices);
    Q_EMIT availableChanged();
}

} // namespace orvane
