#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvane::test {

// What desktop-file-validate (package desktop-file-utils) says of a desktop
// file: empty when it finds nothing to complain of.
inline QString desktopFileProblems(const QString& path)
{
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validator.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run (package desktop-file-utils)");
    const QString output = QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError()).trimmed();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(QString::number(validator.exitCode()), output);
    return output;
}

} // namespace orvane::test
