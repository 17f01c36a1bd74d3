#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One organisation the user may work in; equal only when all four fields are.
struct Organisation {
    QString id;
    QString name;
    std::optional<QString> slug;
    // The role word the server sends, unchanged.
    std::optional<QString> role;

    static Organisation fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const Organisation&, const Organisation&) = default;
};

inline size_t qHash(const Organisation& o, size_t seed = 0)
{
    return qHashMulti(seed, o.id, o.name, o.slug.has_value(), o.slug.value_or(QString()), o.role.has_value(),
                      o.role.value_or(QString()));
}

} // namespace orvane
