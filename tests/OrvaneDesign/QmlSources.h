#pragma once

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane::test {

// One line of a view's QML source, its file named from src/.
struct QmlLine {
    QString file;
    qsizetype number = 0;
    QString text;
};

struct QmlSources {
    int files = 0;
    QStringList unreadable;
    QList<QmlLine> lines;
};

// Every line of the design controls' and the application's QML, for the
// checks that read the views' sources rather than run them.
inline QmlSources readQmlSources()
{
    const QString root = QStringLiteral(ORVANE_SOURCE_DIR);
    QmlSources sources;
    for (const QString& folder : {QStringLiteral("OrvaneDesign/qml"), QStringLiteral("Orvane/qml")}) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                sources.unreadable << path;
                continue;
            }
            ++sources.files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i)
                sources.lines.append({path.mid(root.size() + 1), i + 1, lines[i]});
        }
    }
    return sources;
}

} // namespace orvane::test
