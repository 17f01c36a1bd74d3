/*
 * Decides whether an exception means cancellation by rethrowing it to learn its type, then
 * following transport errors inward to the error they wrap.
 */
#include "OrvaneClient/Presentation/TaskCancellation.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvanePlatform/CancelledError.h"

namespace orvane {

bool TaskCancellation::isCancellation(const std::exception_ptr& error)
{
    constexpr int chainLimit = 8;
    std::exception_ptr current = error;
    for (int looked = 0; current && looked < chainLimit; ++looked) {
        try {
            std::rethrow_exception(current);
        } catch (const CancelledError&) {
            return true;
        } catch (const DravikClient::APIError& apiError) {
            if (apiError.kind() != DravikClient::APIError::Kind::transport)
                return false;
            if (apiError.networkErrorCode() == QNetworkReply::OperationCanceledError)
                return true;
            // An error thrown with std::throw_with_nested also derives from std::nested_exception,
            // which this cast detects. Without a wrapped error current becomes null, the loop ends
            // and the answer is false.
            const auto* wrapper = dynamic_cast<const std::nested_exception*>(&apiError);
            current = wrapper ? wrapper->nested_ptr() : nullptr;
        } catch (...) {
            return false;
        }
    }
    return false;
}

} // namespace orvane
