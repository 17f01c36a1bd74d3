/*
 * Turns a captured exception into text by rethrowing it and letting the handlers pick the wording.
 */
#include "OrvaneClient/Storage/ErrorText.h"

#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

QString ErrorText::of(std::exception_ptr error)
{
    // Rethrowing a null pointer is undefined, so it gives an empty string.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const OrvaneError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orvane
