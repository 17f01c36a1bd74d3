#pragma once

#include <QString>

namespace orvane::test {

// Out of line, so that the checkout's path reaches one object file only and a
// clone in another folder shares every other object in the compiler cache.
QString sourceDir();
QString peersDir();

} // namespace orvane::test
