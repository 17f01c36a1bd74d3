#pragma once

class QObject;

namespace orvane {

// A QObject that lives as long as the calling thread and belongs to it: the
// target for queued calls that must run on that thread. Callers guard their
// own lifetime (a weak pointer in the call), since this object outlives them.
QObject* threadContext();

} // namespace orvane
