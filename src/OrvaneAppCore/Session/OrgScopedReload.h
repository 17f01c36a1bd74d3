#pragma once

#include <QCoro/QCoroTask>

#include <vector>

namespace orvane {

class OrgScopedStore;

// Resets and reloads the organisation-scoped stores, strictly one after
// another in the given order: a store is reset right before its own reload,
// and the next store's turn comes only once that reload has returned. Every
// store is visited. Main thread only; the stores must outlive the run.
struct OrgScopedReload {
    static QCoro::Task<void> run(std::vector<OrgScopedStore*> stores);
};

} // namespace orvane
