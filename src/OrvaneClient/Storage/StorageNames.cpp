/*
 * Checks environment names against a fixed list and maps organisation ids to file names and back.
 * Encoding works on UTF-8 bytes, so a character outside ASCII becomes several %XX groups. Decoding
 * encodes its result again and accepts only an exact match, so two spellings never name the same
 * organisation.
 */
#include "OrvaneClient/Storage/StorageNames.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace orvane {

namespace {
bool isPlain(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Lower-case digits give -1, since fileStem writes its escapes in upper case.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QString StorageNames::InvalidEnvironment::description() const
{
    return QStringLiteral("not a storage environment: ") + m_environment;
}

bool StorageNames::isEnvironment(const QString& environment)
{
    static const std::array<QString, 3> known{QStringLiteral("local"), QStringLiteral("staging"), QStringLiteral("production")};
    return std::find(known.begin(), known.end(), environment) != known.end();
}

void StorageNames::checkEnvironment(const QString& environment)
{
    if (!isEnvironment(environment))
        throw InvalidEnvironment(environment);
}

QString StorageNames::fileStem(const QString& orgID)
{
    const QByteArray bytes = orgID.toUtf8();
    QString stem;
    stem.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A dot is escaped only in first place: ".a" becomes "%2Ea" while "a.b" stays.
        bool escape = !isPlain(c) || (i == 0 && c == '.');
        if (c == '_') {
            // Both neighbours are looked at, so each underscore of a run is escaped: "a_b" stays,
            // "a__b" becomes "a%5F%5Fb" and "a_" becomes "a%5F".
            const bool touchesAnother = (i > 0 && bytes[i - 1] == '_') || (i + 1 < bytes.size() && bytes[i + 1] == '_');
            escape = touchesAnother || i + 1 == bytes.size();
        }
        if (escape)
            stem += QLatin1Char('%') + QString::fromLatin1(QByteArray(1, c).toHex().toUpper());
        else
            stem += QLatin1Char(c);
    }
    return stem;
}

std::optional<QString> StorageNames::orgID(const QString& fileStem)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < fileStem.size(); ++i) {
        if (fileStem[i] != QLatin1Char('%')) {
            // A character beyond Latin-1 turns into a zero byte here; the comparison at the end
            // then refuses the name.
            bytes += fileStem[i].toLatin1();
            continue;
        }
        // Two digits must follow the percent sign, so a name ending in "%5" is refused before
        // anything is read past its end.
        if (i + 2 >= fileStem.size())
            return std::nullopt;
        const int high = hexValue(fileStem[i + 1]);
        const int low = hexValue(fileStem[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    const QString id = QString::fromUtf8(bytes);
    // Only the one spelling fileStem gives names an organisation.
    if (StorageNames::fileStem(id) != fileStem)
        return std::nullopt;
    return id;
}

} // namespace orvane
