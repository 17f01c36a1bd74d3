#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <stdexcept>
#include <string>

namespace orvane::test {

// Damage to a database file of 4096-byte pages, as a disk or a crash does it.
enum class QueueDamage { middlePage, lastPage, truncatedToHalf };

struct QueueDamageCase {
    const char* name;
    QueueDamage damage;
};

inline constexpr std::array<QueueDamageCase, 3> queueDamages{
    QueueDamageCase{"a page in the middle overwritten", QueueDamage::middlePage},
    QueueDamageCase{"the last page overwritten", QueueDamage::lastPage},
    QueueDamageCase{"cut to half its length", QueueDamage::truncatedToHalf}};

inline constexpr qint64 databasePageSize = 4096;

inline void damageFile(const QString& path, QueueDamage damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot damage " + path.toStdString());
    const qint64 pages = file.size() / databasePageSize;
    if (damage == QueueDamage::truncatedToHalf) {
        file.resize(pages / 2 * databasePageSize);
        return;
    }
    file.seek(((damage == QueueDamage::middlePage ? pages / 2 : pages) - 1) * databasePageSize);
    file.write(QByteArray(databasePageSize, '\x5c'));
}

// A copy of a damaged file at its former length, for a reader that judges
// row by row what is intact: the pages a file lost read as unreadable there.
inline void copyAtFullLength(const QString& damaged, const QString& copy, qint64 fullSize)
{
    QFile::remove(copy);
    QFile out(copy);
    if (!QFile::copy(damaged, copy) || !out.open(QIODevice::ReadWrite) || !out.resize(fullSize))
        throw std::runtime_error("cannot copy " + damaged.toStdString());
}

} // namespace orvane::test
