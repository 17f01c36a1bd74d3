#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QMap>

namespace orvane {

// Per environment: the notes of sessions filed in a back-end folder go to one
// local directory, whether auto-save is on or not.
struct DeliveryRuleStore {
    DeliveryRuleStore(UserDefaults* defaults, OrvaneEnvironment environment);

    QString key;
    UserDefaults* defaults = nullptr;

    // Folder id → directory path; undecodable data reads as no rules.
    QMap<QString, QString> load() const;
    void save(const QMap<QString, QString>& rules) const;
    std::optional<QString> destination(const QString& folderID) const;
    void setDestination(const QString& directory, const QString& folderID) const;
    void removeDestination(const QString& folderID) const;
    QMap<QString, QString> allDestinations() const;
};

struct DeliveryResolver {
    // A folder rule always wins over the fallback.
    static std::optional<QString> resolve(const std::optional<QString>& folderID, const DeliveryRuleStore& rules,
                                          const std::optional<QString>& fallback);
};

} // namespace orvane
