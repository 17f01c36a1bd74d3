#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include <QDir>
#include <QFontDatabase>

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
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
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
