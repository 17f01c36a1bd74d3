#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

const char* OrvaneError::what() const noexcept
{
    try {
        if (m_what.empty())
            m_what = description().toStdString();
    } catch (...) {
        return "OrvaneError";
    }
    return m_what.c_str();
}

} // namespace orvane
