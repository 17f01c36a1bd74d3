/*
 * Turns folder errors into user text and trims folder names; the exception_ptr overload unpacks
 * its error and hands it to the reference overload.
 */
#include "OrvaneClient/Presentation/FolderErrorText.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include <QCoreApplication>

namespace orvane {

QString folderErrorMessage(const std::exception& error)
{
    // Other API errors, whatever their status, get the general message.
    if (const auto* api = dynamic_cast<const DravikClient::APIError*>(&error);
        api && api->kind() == DravikClient::APIError::Kind::http && api->status() == 409)
        return QCoreApplication::translate("FolderErrorText", "Du har allerede en mappe med dette navnet.");
    return ErrorPresentation::message(error);
}

QString folderErrorMessage(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to reach the stored exception; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return folderErrorMessage(e);
    } catch (...) {
        return ErrorPresentation::message(std::current_exception());
    }
}

QString trimmedFolderName(const QString& name)
{
    return name.trimmed();
}

} // namespace orvane
