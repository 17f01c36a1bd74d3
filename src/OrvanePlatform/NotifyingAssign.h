#pragma once

#include <QObject>

namespace orvane {

// A property's setter: stores `value` and emits `owner`'s `changed` signal
// only when the value really changes, so bindings never see a change that
// is none.
template <typename Owner, typename T>
void assignNotifying(Owner& owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(owner.*changed)();
}

} // namespace orvane
