#pragma once

#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevice.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class UserDefaults;

// The user's choice of microphone, remembered across launches, and the
// inputs that can be chosen, kept current while devices come and go.
// Lives on the thread that builds it (the main thread); observers hear only
// of real changes.
class MicDeviceStore : public QObject {
    Q_OBJECT
    // Empty when the system default input is chosen.
    Q_PROPERTY(QString selectedUID READ selectedUIDText WRITE setSelectedUIDText NOTIFY selectedUIDChanged)
    Q_PROPERTY(std::vector<orvane::AudioInputDevice> available READ available NOTIFY availableChanged)

public:
    using Log = std::function<void(const QString&)>;

    static QString selectedUIDKey();

    MicDeviceStore(UserDefaults& defaults, Log log, QObject* parent = nullptr);
    ~MicDeviceStore() override;

    std::optional<QString> selectedUID() const { return m_selectedUID; }
    // Persists the choice; none removes the stored key.
    void setSelectedUID(const std::optional<QString>& uid);
    QString selectedUIDText() const { return m_selectedUID.value_or(QString()); }
    void setSelectedUIDText(const QString& uid);

    const std::vector<AudioInputDevice>& available() const { return m_available; }

    // The device a capture started now should use; none means the system
    // default input. Looks in the list as last refreshed.
    std::optional<AudioInputDevice> resolveForRecording() const;

    // Reads the device list again and drops a choice whose device is gone.
    void refresh();

Q_SIGNALS:
    void selectedUIDChanged();
    void availableChanged();

private:
    void setAvailable(std::vector<AudioInputDevice> devices);

    UserDefaults* m_defaults;
    Log m_log;
    std::optional<QString> m_selectedUID;
    std::vector<AudioInputDevice> m_available;
    AudioDeviceListObserver m_observer;
};

} // namespace orvane
