#include "OrvaneAppCore/Session/OrgScopedReload.h"

#include "OrvaneAppCore/AppCoreLogging.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"

#include <QPointer>

#include <exception>

namespace orvane {

QCoro::Task<void> OrgScopedReload::run(std::vector<OrgScopedStore*> stores, const QObject* owner)
{
    const bool owned = owner != nullptr;
    const QPointer<const QObject> alive(owner);
    for (OrgScopedStore* store : stores) {
        if (owned && !alive)
            co_return;
        store->reset();
        try {
            co_await store->refreshForActiveOrg();
        } catch (const std::exception& error) {
            // A store must keep its failures to itself; one that does not
            // still leaves the rest of the list to reload.
            qCWarning(lcAppCore).noquote() << "organisation-scoped reload: a store failed:" << error.what();
        }
    }
}

} // namespace orvane
