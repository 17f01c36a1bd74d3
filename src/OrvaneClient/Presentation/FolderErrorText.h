#pragma once

#include <QString>

#include <exception>

namespace orvane {

// The sentence the folder error alert shows: a name the user already has
// (the back-end's conflict answer) says so; every other failure is told as
// everywhere else.
QString folderErrorMessage(const std::exception& error);
QString folderErrorMessage(std::exception_ptr error);

// A folder name as it is sent: without white space and line breaks at
// either end.
QString trimmedFolderName(const QString& name);

} // namespace orvane
