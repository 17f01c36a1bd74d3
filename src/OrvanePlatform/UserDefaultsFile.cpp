#include "OrvanePlatform/UserDefaultsFile.h"

#include "OrvanePlatform/PlatformLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace orvane {

UserDefaultsFile::Loaded UserDefaultsFile::read(const QString& filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not read the user defaults at %1: %2").arg(filePath, file.errorString());
        return {};
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QString previous = UserDefaults::previousCopyPath(filePath);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        // One copy a start of a file that reads well: what a later damaged
        // file falls back to, sign-in and onboarding included.
        QFile copy(previous);
        if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != data) {
            copy.close();
            QSaveFile save(previous);
            if (save.open(QIODevice::WriteOnly)) {
                save.write(data);
                save.commit();
            }
        }
        return {document.object(), std::nullopt};
    }

    const QString reason =
        error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("the top level is not an object");
    const QString aside = filePath + QStringLiteral(".corrupt");
    QFile::remove(aside);
    // Moved, not copied, so the next save cannot be mistaken for a repair
    // of the damaged file; a copy is the fallback when moving fails.
    const bool kept = QFile::rename(filePath, aside) || QFile::copy(filePath, aside);
    QJsonObject restored;
    bool fromPrevious = false;
    QFile copy(previous);
    if (copy.open(QIODevice::ReadOnly)) {
        const QJsonDocument earlier = QJsonDocument::fromJson(copy.readAll(), &error);
        fromPrevious = error.error == QJsonParseError::NoError && earlier.isObject();
        if (fromPrevious)
            restored = earlier.object();
    }
    const QString start = fromPrevious ? QStringLiteral("started from the copy of an earlier start (%1)").arg(previous)
                                       : QStringLiteral("started empty");
    if (kept) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("The user defaults at %1 are corrupt (%2); kept them as %3 and %4.")
                                               .arg(filePath, reason, aside, start);
    } else {
        qCWarning(lcPlatform).noquote() << QStringLiteral(
                                               "The user defaults at %1 are corrupt (%2) and could not be kept as %3; %4, "
                                               "written over them.")
                                               .arg(filePath, reason, aside, start);
    }
    // Written at once: a run that changes nothing would otherwise leave no
    // file, and the next start would begin empty and, reading that
    // stripped file well, copy it over the good one kept above.
    save(filePath, restored);
    return {restored, UserDefaults::Reset{kept ? aside : QString(), fromPrevious}};
}

void UserDefaultsFile::save(const QString& filePath, const QJsonObject& root)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not create the folder for the user defaults at %1.").arg(filePath);
        return;
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not write the user defaults at %1: %2").arg(filePath, file.errorString());
        return;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not save the user defaults at %1: %2").arg(filePath, file.errorString());
    }
}

} // namespace orvane
