/*
 * Writes a note through QSaveFile, so the old file stays in place until commit succeeds, and
 * hashes the same UTF-8 bytes for change detection.
 */
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace orvane {

void MarkdownFileWriter::write(const QString& text, const QString& filePath) const
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(u"Could not create the folder %1"_s.arg(folder));
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(u"Could not open %1 for writing: %2"_s.arg(filePath, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure, just like an error result.
    if (file.write(bytes) != bytes.size()) {
        // Read first, because cancelWriting sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(u"Could not write %1: %2"_s.arg(filePath, reason));
    }
    if (!file.commit())
        throw Error(u"Could not write %1: %2"_s.arg(filePath, file.errorString()));
}

QString MarkdownFileWriter::contentHash(const QString& text)
{
    // Must encode as write does, so that the hash describes the file's bytes.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace orvane
