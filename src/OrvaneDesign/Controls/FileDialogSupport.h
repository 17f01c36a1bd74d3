#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace orvane {

class UserDefaults;

// What OrvaneFileDialog needs beyond Qt Quick's own file dialog. Without a
// desktop dialog service Qt draws the dialog in QML, and that QML imports
// modules a desktop may lack (Qt.labs.folderlistmodel): Qt 6.4 then keeps a
// dialog without its window and crashes on the next use of it, so the
// dialog is only opened once its QML is known to load.
class FileDialogSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString unavailableTitle READ unavailableTitle CONSTANT)

public:
    explicit FileDialogSupport(QQmlEngine& engine);
    static FileDialogSupport* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Gives the labels of Qt's dialog their Norwegian words, which Debian's
    // Qt translations lack. Qt's dialog rewords its buttons when its window
    // handles a language change, and the window handles the one a new
    // translation makes later: so this comes before any dialog is built.
    Q_INVOKABLE static void useNorwegianLabels();
    // Whether this engine can build the dialog, asked once per engine.
    Q_INVOKABLE bool available();
    // The errors of building the dialog's QML in engine; none when it builds.
    static std::optional<QString> loadErrors(QQmlEngine& engine);
    // Why the dialog does not open, with the Qt error text that names what
    // is missing.
    Q_INVOKABLE QString unavailableMessage() const;
    static QString unavailableTitle();

    // Qt draws its dialog's header, footer and frame in the palette roles
    // the desktop palette of this program leaves at Qt's light defaults;
    // gives the open dialog in item's window the scheme's colours instead, so
    // its texts read in both schemes whatever the desktop palette is.
    Q_INVOKABLE static void fitColours(QQuickItem* item);
    // The kind of file a dialog asks for, as the folder it starts in is
    // remembered by: the extension of the proposed name, else of the first
    // filter's pattern ("md", "pdf", "json"). The dictionary's export and
    // import share theirs.
    static QString kindOf(const QString& proposedName, const QStringList& nameFilters);
    // Where a dialog of that kind starts: the folder the last one chose while
    // it is still there, else the documents folder, else the home folder.
    static QString startDirectory(const QString& kind, const UserDefaults& defaults);
    // Keeps the folder of the file chosen for the next dialog of its kind.
    static void rememberFolder(const QString& kind, const QUrl& chosen, UserDefaults& defaults);
    static QString folderKey(const QString& kind);
    // The file a save proposes: the name, as every file system takes it, in
    // folder.
    static QUrl proposedFile(const QString& fileName, const QString& folder);
    // A name the file systems of USB sticks and Windows shares take too:
    // they refuse control characters, < > : " / \ | ? * and a name that
    // ends in a point or a space. A time's colon becomes a point.
    static QString portableName(const QString& name);
    // What the dialog handed back, with the proposed name's extension when
    // the name typed has none; otherwise the same.
    Q_INVOKABLE static QUrl withExtension(const QUrl& chosen, const QString& proposedName);
    // The filters a save of fileName offers: its own kind first, so the list
    // shows the files the save could replace, then every file. Without them
    // Qt's dialog shows an empty filter box.
    Q_INVOKABLE static QStringList saveFilters(const QString& fileName);
    // The local path of what the dialog hands back. Qt's own dialog gives a
    // "file:" address for a file picked in the list but a bare absolute path
    // for a name typed into its field; empty for anything that is not an
    // absolute local path.
    static QString localPath(const QUrl& chosen);
    // Whether what the dialog handed back names a file that is there.
    Q_INVOKABLE static bool fileExists(const QUrl& chosen);
    // The name of that file without its folder.
    Q_INVOKABLE static QString fileName(const QUrl& chosen);

private:
    QQmlEngine& m_engine;
    std::optional<QString> m_errors;
    bool m_checked = false;
};

} // namespace orvane
