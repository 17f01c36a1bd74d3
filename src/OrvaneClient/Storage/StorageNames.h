#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <optional>

namespace orvane {

// Turns the environment and organisation id, which come from outside, into
// names that stay inside the storage folder. An environment must be one of
// the known raw values. An organisation id is percent-encoded where needed:
// ordinary ids ("org_42", UUIDs) stay as they are, while a separator, a
// leading dot, "%" or any byte outside [A-Za-z0-9._-] is escaped. An
// underscore that would touch another one or end the name is escaped too, so
// an encoded id never contains "__" nor ends in "_" and the quarantine name
// (id + "__q" + time + "__" + UUID + ".db") always splits back at the first
// "__q".
struct StorageNames {
    class InvalidEnvironment : public OrvaneError {
    public:
        explicit InvalidEnvironment(QString environment) : m_environment(std::move(environment)) {}
        QString description() const override;

    private:
        QString m_environment;
    };

    static bool isEnvironment(const QString& environment);
    // Throws InvalidEnvironment.
    static void checkEnvironment(const QString& environment);

    static QString fileStem(const QString& orgID);
    // The organisation id of a stem that fileStem made, or none.
    static std::optional<QString> orgID(const QString& fileStem);
};

} // namespace orvane
