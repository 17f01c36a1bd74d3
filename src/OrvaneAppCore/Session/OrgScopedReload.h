#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

namespace orvane {

class OrgScopedStore;

// Resets and reloads the organisation-scoped stores, strictly one after
// another in the given order: a store is reset right before its own reload,
// and the next store's turn comes only once that reload has returned. Every
// store is visited. Main thread only; the stores must outlive the run or,
// when an owner is given, live as long as it: the run then ends once the
// owner is gone.
struct OrgScopedReload {
    static QCoro::Task<void> run(std::vector<OrgScopedStore*> stores, const QObject* owner = nullptr);
};

} // namespace orvane
