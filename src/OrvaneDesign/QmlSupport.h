#pragma once

#include <QJSEngine>

namespace orvane {

// Stores a property's new value; true when it differs from the old one, so
// that a setter notifies only real changes.
template <typename T>
bool assignChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The process-wide instance of a token singleton, handed to a QML engine
// that must not delete it.
template <typename T>
T* sharedForQml()
{
    T* instance = &T::shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

} // namespace orvane
