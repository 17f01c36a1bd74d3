#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orvane {

class UserDefaults;

// One Boolean preference as an observable setting holds it: the value under
// a key (the fallback while the key is absent or holds another type),
// written only when it really changes, and followed when another object
// writes the same key. `changed` runs once per change of the value, on
// whichever side it came from. Main thread only, like its owner.
class StoredSwitch {
public:
    // owner: the object whose lifetime bounds the following of the key.
    StoredSwitch(UserDefaults& defaults, QString key, bool fallback, QObject* owner, std::function<void()> changed);

    bool value() const { return m_value; }
    void set(bool value);

private:
    UserDefaults& m_defaults;
    QString m_key;
    bool m_fallback;
    bool m_value;
    std::function<void()> m_changed;
};

} // namespace orvane
