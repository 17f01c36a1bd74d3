/*
 * Caches one Boolean from the store; set() writes it through, and the connected handler rereads it
 * on a change notice.
 */
#include "OrvanePlatform/StoredSwitch.h"

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

StoredSwitch::StoredSwitch(UserDefaults& defaults, QString key, bool fallback, QObject* owner, std::function<void()> changed)
    : m_defaults(defaults),
      m_key(std::move(key)),
      m_fallback(fallback),
      m_value(defaults.boolValue(m_key).value_or(fallback)),
      m_changed(std::move(changed))
{
    // The lambda uses this for as long as the connection lasts, so the switch must live as long as
    // owner.
    QObject::connect(&m_defaults, &UserDefaults::changed, owner, [this](const QString& key) {
        if (key != m_key)
            return;
        // With a fallback of true and m_value false, a key that has gone flips the value to true.
        const bool stored = m_defaults.boolValue(m_key).value_or(m_fallback);
        if (stored == m_value)
            return;
        m_value = stored;
        if (m_changed)
            m_changed();
    });
}

void StoredSwitch::set(bool value)
{
    if (value == m_value)
        return;
    // Taken before the write, so that the store's own notice finds nothing new.
    m_value = value;
    m_defaults.setValue(m_key, value);
    if (m_changed)
        m_changed();
}

} // namespace orvane
