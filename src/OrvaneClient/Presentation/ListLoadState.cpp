/*
 * Picks a list's layout by precedence: rows beat an error, an error beats the empty layout, and
 * the skeleton is left for a list with none of these.
 */
#include "OrvaneClient/Presentation/ListLoadState.h"

namespace orvane {

ListLoadPresentation ListLoadState::presentation() const
{
    if (rowCount > 0)
        return ListLoadPresentation::content();
    if (errorMessage)
        return ListLoadPresentation::error(*errorMessage);
    if (hasEverLoaded)
        return ListLoadPresentation::empty();
    return ListLoadPresentation::skeleton();
}

bool ListLoadState::showsStaleBanner() const
{
    return rowCount > 0 && errorMessage.has_value();
}

} // namespace orvane
