#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include <QDir>
#include <QFontDatabase>
#include <QResource>

namespace orvane {

namespace {
bool registrationDone = false;
QList<int> registeredFonts;
} // namespace

void OrvaneDesign::registerFonts()
{
    if (registrationDone)
        return;
    registrationDone = true;
    const QDir fonts(QStringLiteral(":/OrvaneDesign/fonts"));
    const QStringList files = fonts.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // The faces lie uncompressed in the program's resources: handing
        // those bytes over keeps the font database from reading a copy of
        // each file onto the heap.
        const QResource resource(fonts.filePath(file));
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(
                  QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
            : QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (id >= 0)
            registeredFonts << id;
    }
}

QStringList OrvaneDesign::registeredFamilies()
{
    QStringList families;
    // A file also names its legacy family ("Sora SemiBold"); the first name
    // is the family the file belongs to.
    for (const int id : std::as_const(registeredFonts)) {
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        if (!names.isEmpty() && !families.contains(names.constFirst()))
            families << names.constFirst();
    }
    return families;
}

int OrvaneDesign::registeredFileCount()
{
    return int(registeredFonts.size());
}

} // namespace orvane
