

/*
 * Turns errors into text, with the exception_ptr overload rethrowing to reach the reference
 * overload.
 */
#include "OrvanePlatform/OrvaneError.h"
namespace orvane {

const char* OrvaneError::what() const noexcept
{
    try {
        // Kept in the member because the returned pointer must stay valid after this call.
        if (m_what.empty())
            m_what = description().toStdString();
    } catch (...) {
        // what() is noexcept, so an exception from description() must end here.
        return "OrvaneError";
    }
    return m_what.c_str();
}

QString describeError(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const OrvaneError*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

QString describeError(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orvane
