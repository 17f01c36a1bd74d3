#include "OrvaneClient/Presentation/StatusKind.h"
#include "OrvaneDesign/Controls/StatusBadgeStyle.h"

namespace orvane {

// The design module cannot see the status rules, so the application side
// checks that the views take the rules' kinds as they are.
using Kind = StatusBadgeStyle::Kind;
static_assert(int(Kind::Neutral) == int(StatusKind::neutral));
static_assert(int(Kind::InProgress) == int(StatusKind::inProgress));
static_assert(int(Kind::Waiting) == int(StatusKind::waiting));
static_assert(int(Kind::Failed) == int(StatusKind::failed));
static_assert(int(Kind::Done) == int(StatusKind::done));

} // namespace orvane
