/*
 * Emits countChanged only when a structural change altered the number of rows.
 */
#include "OrvaneAppCore/Stores/StoreListModel.h"

namespace orvane {

void StoreListModelBase::announceCount(int before)
{
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace orvane
