#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace orvane {

// One observed field of the application model as a component reads and
// writes it: the model stays the field's one owner and notifies its
// observers. A component used without a model holds the value itself.
template <typename T>
struct ModelField {
    std::function<T()> get;
    std::function<void(T)> set;

    static ModelField held(T initial = T())
    {
        auto value = std::make_shared<T>(std::move(initial));
        return {[value] { return *value; }, [value](T v) { *value = std::move(v); }};
    }
};

// The field behind an owner's reader and writer, e.g.
// fieldOf<std::optional<QString>>(model, &AppViewModel::startError, &AppViewModel::setStartError).
template <typename T, typename Owner, typename Reader, typename Writer>
ModelField<T> fieldOf(Owner* owner, Reader reader, Writer writer)
{
    return {[owner, reader] { return T((owner->*reader)()); }, [owner, writer](T v) { (owner->*writer)(std::move(v)); }};
}

} // namespace orvane
