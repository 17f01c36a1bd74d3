/*
 * Fetches the current user's profile and organisation list, passing parsed GET answers through the
 * typed decoding helpers.
 */
#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

QCoro::Task<UserProfile> DravikClient::fetchCurrentUser()
{
    co_return decoded<UserProfile>(co_await get(QStringLiteral("/api/users/me")));
}

QCoro::Task<QList<Organisation>> DravikClient::listOrganisations()
{
    co_return decodedList<Organisation>(co_await get(QStringLiteral("/api/organisations")));
}

} // namespace orvane
