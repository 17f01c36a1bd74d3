#pragma once

#include <QCoro/QCoroTask>

namespace orvane {

// A piece of state that belongs to the active organisation. When an
// organisation becomes active, OrgScopedReload calls reset() and then awaits
// refreshForActiveOrg(), store by store. Main thread only.
//
// Neither requirement fails: a store records a failed load in its own state.
// A load abandoned because the organisation changed under it (CancelledError
// from the REST client) is no failure at all and leaves the store as the
// next organisation's reset left it.
class OrgScopedStore {
public:
    virtual ~OrgScopedStore() = default;

    // Forgets the previous organisation's data at once.
    virtual void reset() = 0;
    // Loads the data of the organisation that is now active.
    virtual QCoro::Task<void> refreshForActiveOrg() = 0;

protected:
    OrgScopedStore() = default;
    OrgScopedStore(const OrgScopedStore&) = default;
    OrgScopedStore& operator=(const OrgScopedStore&) = default;
};

} // namespace orvane
