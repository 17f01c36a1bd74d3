/*
 * Reaches the update controller by property and method names through Qt's meta-object system,
 * falling back to a default or doing nothing when there is no controller.
 */
#include "Settings/UpdateChecking.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace orvane {

QString UpdateChecking::channel() const
{
    if (!m_controller)
        return stable;
    const QString value = m_controller->property("channel").toString();
    // Anything but "beta" counts as stable, including the empty string a missing property gives.
    return value == beta ? beta : stable;
}

void UpdateChecking::setChannel(const QString& channel) const
{
    if (m_controller)
        m_controller->setProperty("channel", channel);
}

bool UpdateChecking::canCheckForUpdates() const
{
    if (!m_controller)
        return false;
    const QVariant value = m_controller->property("canCheckForUpdates");
    // A controller without this property yields an invalid value, which means checking is allowed.
    return !value.isValid() || value.toBool();
}

void UpdateChecking::checkForUpdates() const
{
    if (m_controller)
        QMetaObject::invokeMethod(m_controller.data(), "checkForUpdates", Qt::DirectConnection);
}

void UpdateChecking::notifyChanges(QObject* receiver, const char* changedSignal) const
{
    if (!m_controller)
        return;
    const QMetaObject* receiverMeta = receiver->metaObject();
    // Expects a plain signature such as "changed()"; the SIGNAL macro puts a code digit in front,
    // and the lookup would fail.
    const QMetaMethod changed =
        receiverMeta->method(receiverMeta->indexOfSignal(QMetaObject::normalizedSignature(changedSignal).constData()));
    const QMetaObject* meta = m_controller->metaObject();
    for (const char* name : {"channel", "canCheckForUpdates"}) {
        const int index = meta->indexOfProperty(name);
        // Connecting a property that has no notify signal would fail, so it is skipped.
        if (index >= 0 && meta->property(index).hasNotifySignal())
            QObject::connect(m_controller.data(), meta->property(index).notifySignal(), receiver, changed);
    }
}

} // namespace orvane
