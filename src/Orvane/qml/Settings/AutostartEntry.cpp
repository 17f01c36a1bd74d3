#include "Settings/AutostartEntry.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

// The application's own desktop file has the same name, so that the desktop
// knows the started program as the application.
const QString entryName = u"orvane.desktop"_s;

// Keys are compared as the desktop entry format writes them;
// values of Booleans are "true" and "false" only.
bool isSwitchedOff(const QString& key, const QString& value)
{
    if (key == u"Hidden")
        return value == u"true";
    if (key == u"X-GNOME-Autostart-enabled")
        return value == u"false";
    return false;
}

} // namespace

AutostartEntry::AutostartEntry(QString folder, QString executable)
    : m_folder(std::move(folder)),
      m_executable(std::move(executable))
{
}

QString AutostartEntry::userFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base =
        !configured.isEmpty() && QDir::isAbsolutePath(configured) ? configured : QDir::home().filePath(u".config"_s);
    return QDir(base).filePath(u"autostart"_s);
}

QString AutostartEntry::filePath() const
{
    return QDir(m_folder).filePath(entryName);
}

AutostartEntry::Status AutostartEntry::status() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    QTextStream in(&file);
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0)
            continue;
        if (isSwitchedOff(line.left(equals).trimmed(), line.mid(equals + 1).trimmed()))
            return Status::notRegistered;
    }
    return sawMainGroup ? Status::enabled : Status::notRegistered;
}

bool AutostartEntry::registerEntry() const
{
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(contents().toUtf8());
    return file.commit();
}

bool AutostartEntry::unregisterEntry() const
{
    QFile file(filePath());
    return !file.exists() || file.remove();
}

QString AutostartEntry::contents() const
{
    QString name = OrvaneBrand::displayName();
    name.replace(u'\n', u' ');
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=%1\n"
           "Comment=Record meetings and turn them into notes\n"
           "Exec=%2\n"
           "Icon=orvane\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"_s.arg(name, execValue(m_executable));
}

QString AutostartEntry::execValue(const QString& program)
{
    // A program path with reserved characters goes in double quotes, in
    // which '"', '`', '$' and '\' take a backslash; every backslash of the
    // result is doubled again by the string escaping of the file, and a
    // literal '%' is written "%%" so it is no field code.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    bool needsQuotes = false;
    for (const QChar c : program)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString quoted;
    if (needsQuotes) {
        quoted += u'"';
        for (const QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = program;
    }
    quoted.replace(u"\\"_s, u"\\\\"_s);
    quoted.replace(u"%"_s, u"%%"_s);
    return quoted;
}

} // namespace orvane
