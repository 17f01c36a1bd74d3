/*
 * Keeps the signed-in user and organisations in the user defaults, as one JSON object for each
 * environment. store() writes what stored() reads back, so the two must agree on accountKey() and
 * on the field names "user" and "organisations".
 */
#include "OrvaneAppCore/Session/RememberedAccount.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
// Accounts already kept are found only under this exact key; a change to any part of it leaves
// them unread.
QString accountKey(OrvaneEnvironment environment)
{
    return OrvaneBrand::bundleIdentifier() + u".account."_s + rawValue(environment);
}
} // namespace

std::optional<SessionCoordinator::Account> RememberedAccount::stored(OrvaneEnvironment environment,
                                                                     const UserDefaults& defaults)
{
    const std::optional<QVariantMap> kept = defaults.objectValue(accountKey(environment));
    if (!kept)
        return std::nullopt;
    const QJsonObject object = QJsonObject::fromVariantMap(*kept);
    // One entry that fails to parse discards the whole account, so callers do not get a partial
    // one. A missing organisations field is no failure: it reads as an empty array and gives an
    // empty list.
    try {
        SessionCoordinator::Account account{UserProfile::fromJson(object.value(u"user"_s)), {}};
        for (const QJsonValue& organisation : object.value(u"organisations"_s).toArray())
            account.organisations.append(Organisation::fromJson(organisation));
        return account;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void RememberedAccount::store(OrvaneEnvironment environment, const std::optional<SessionCoordinator::Account>& account,
                              UserDefaults& defaults)
{
    if (!account) {
        defaults.remove(accountKey(environment));
        return;
    }
    QJsonArray organisations;
    for (const Organisation& organisation : account->organisations)
        organisations.append(organisation.toJson());
    defaults.setValue(accountKey(environment),
                      QJsonObject{{u"user"_s, account->user.toJson()}, {u"organisations"_s, organisations}});
}

} // namespace orvane
