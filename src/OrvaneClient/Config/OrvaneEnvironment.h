#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

class UserDefaults;

// The three back-end environments, in the order of allEnvironments(). The raw
// value is what every key, account name and file path holds.
enum class OrvaneEnvironment { local, staging, production };

QList<OrvaneEnvironment> allEnvironments();
QString rawValue(OrvaneEnvironment environment);
// Exactly the three raw values, case-sensitive; nothing for any other text.
std::optional<OrvaneEnvironment> environmentFromRawValue(const QString& text);
// The display name of the environment's endpoint set.
QString displayName(OrvaneEnvironment environment);

// The organisation the user last activated in an environment, kept under
// "<bundle id>.organisation.<environment>".
std::optional<QString> storedOrganisationID(OrvaneEnvironment environment, const UserDefaults& defaults);
// Nothing removes the key.
void storeOrganisationID(OrvaneEnvironment environment, const std::optional<QString>& organisationID, UserDefaults& defaults);

} // namespace orvane
