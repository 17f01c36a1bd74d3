// scripts/lib/register-url-handler against the desktop's own launchers: the
// entry it writes must start the registered binary with the "orvane:"
// address when xdg-open (xdg-utils 1.1.3, no desktop environment) or GLib's
// launcher opens that address. A stand-in binary in a folder of the test
// writes the arguments it was started with.
#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace orvane::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct Case {
    const char* folder;
    // The launcher that opens the address.
    const char* opener;
    // What the entry's Exec key holds for <root>/<folder>/orvane.
    const char* exec;
};

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int* status = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

TEST(UrlHandlerRegistration, TheDesktopsLauncherStartsTheRegisteredBinaryWithTheAddress)
{
    static constexpr std::array cases{
        // The common case, and the one Debian 12's xdg-open reads word by word.
        Case{"build", "xdg-open", "<root>/build/orvane %u"},
        Case{"bjørn", "xdg-open", "<root>/bjørn/orvane %u"},
        // Folders only a full Desktop Entry parser can take: quoted and escaped.
        Case{"my builds", "gio", "\"<root>/my builds/orvane\" %u"},
        Case{"a$b`c\"d\\e", "gio", "\"<root>/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e/orvane\" %u"},
    };
    const QString address = u"orvane://oauth/callback?code=abc&state=d%20e"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString root = home.filePath(u"root"_s);
        const QString folder = root + u'/' + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString binary = folder + u"/orvane"_s;
        {
            QFile script(binary);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.tmp\"\n"
                         "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n");
        }
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        // xdg-open consults the scheme handlers only with a display named;
        // none of these launchers opens a window.
        env.insert(u"DISPLAY"_s, env.value(u"DISPLAY"_s, u":0"_s));
        for (const QString& name : {u"XDG_CURRENT_DESKTOP"_s, u"DESKTOP_SESSION"_s, u"KDE_FULL_SESSION"_s, u"BROWSER"_s})
            env.remove(name);

        int status = -1;
        const QString output = run(sourceDir() + u"/scripts/lib/register-url-handler"_s, {binary}, env, &status);
        ASSERT_EQ(status, 0) << output.toStdString();
        const QString entry = home.filePath(u"data/applications/orvane-dev.desktop"_s);
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(u"\nExec="_s + QString::fromUtf8(c.exec).replace(u"<root>"_s, root) + u'\n'))
            << text.toStdString();
        EXPECT_EQ(run(u"desktop-file-validate"_s, {entry}, env, &status), QString());
        EXPECT_EQ(status, 0);
        EXPECT_EQ(run(u"xdg-mime"_s, {u"query"_s, u"default"_s, u"x-scheme-handler/orvane"_s}, env).trimmed(),
                  u"orvane-dev.desktop"_s);

        const QString opener = QString::fromUtf8(c.opener);
        const QStringList openArguments = opener == u"gio"_s ? QStringList{u"open"_s, address} : QStringList{address};
        const QString opened = run(opener, openArguments, env, &status);
        EXPECT_EQ(status, 0) << opened.toStdString();
        QFile arguments(folder + u"/arguments"_s);
        ASSERT_TRUE(waitUntil([&] { return arguments.exists(); }, 20s)) << opened.toStdString();
        ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(arguments.readAll()), address + u'\n');
    }
}

} // namespace
} // namespace orvane::test
