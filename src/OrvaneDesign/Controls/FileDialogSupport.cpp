#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include "OrvaneDesign/DesignLogging.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The labels Qt's dialog QML words itself; its buttons take their words from
// OrvaneFileDialog.
class DialogLabels : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "FileDialog") != 0)
            return {};
        if (qstrcmp(sourceText, "File name") == 0)
            return QCoreApplication::translate("FileDialogSupport", "Filnavn");
        if (qstrcmp(sourceText, "Filter") == 0)
            return QCoreApplication::translate("FileDialogSupport", "Filter");
        return {};
    }

    bool isEmpty() const override { return false; }
};

QDir startDirectory()
{
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.path().isEmpty() || !documents.exists() ? QDir::home() : documents;
}

} // namespace

void FileDialogSupport::useNorwegianLabels()
{
    static DialogLabels* labels = [] {
        auto* installed = new DialogLabels(QCoreApplication::instance());
        QCoreApplication::installTranslator(installed);
        return installed;
    }();
    Q_UNUSED(labels);
}

FileDialogSupport::FileDialogSupport(QQmlEngine& engine) : m_engine(engine) {}

FileDialogSupport* FileDialogSupport::create(QQmlEngine* engine, QJSEngine* scriptEngine)
{
    Q_UNUSED(scriptEngine);
    return new FileDialogSupport(*engine);
}

bool FileDialogSupport::available()
{
    if (!m_checked) {
        m_errors = loadErrors(m_engine);
        m_checked = true;
        if (m_errors)
            qCWarning(lcDesign).noquote() << u"file dialog unavailable: %1"_s.arg(*m_errors);
    }
    return !m_errors;
}

std::optional<QString> FileDialogSupport::loadErrors(QQmlEngine& engine)
{
    // Importing the dialogs brings in Qt's library that holds the dialog's
    // QML; then the same file Qt builds when a dialog opens, through the
    // engine's own style selection. Compiling it resolves every import it
    // makes, and the engine keeps the compiled type for the dialog itself.
    QQmlComponent dialogs(&engine);
    dialogs.setData("import QtQml\nimport QtQuick.Dialogs\nQtObject {}\n", QUrl(u"qrc:/OrvaneDesign/file-dialog-check.qml"_s));
    if (dialogs.isError())
        return dialogs.errorString().trimmed();
    const QQmlComponent dialog(&engine, QUrl(u"qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"_s));
    if (dialog.isError())
        return dialog.errorString().trimmed();
    return std::nullopt;
}

QString FileDialogSupport::unavailableTitle()
{
    return tr("Fildialogen kan ikke åpnes");
}

QString FileDialogSupport::unavailableMessage() const
{
    static const QRegularExpression missingModule(uR"re(module "([^"]+)" is not installed)re"_s);
    const QRegularExpressionMatch match = missingModule.match(m_errors.value_or(QString()));
    if (match.hasMatch()) {
        return tr("Qt-modulen «%1», som fildialogen trenger, er ikke installert. Installer Orvane på nytt for å få "
                  "den med.")
            .arg(match.captured(1));
    }
    return tr("Qt kunne ikke lage fildialogen. Installer Orvane på nytt.");
}

void FileDialogSupport::fitColours(QQuickItem* item)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window)
        return;
    OrvaneColor& colours = OrvaneColor::shared();
    const auto fit = [&colours](QObject* dialog) {
        if (auto* palette = dialog->property("palette").value<QObject*>()) {
            palette->setProperty("light", colours.surface());
            palette->setProperty("midlight", colours.surface());
            palette->setProperty("mid", colours.border());
            palette->setProperty("dark", colours.border());
        }
    };
    // Qt parents the dialog it draws to the window it shows in.
    for (QObject* child : window->children()) {
        if (!child->inherits("QQuickFileDialogImpl"))
            continue;
        fit(child);
        // A scheme switched while the dialog is open recolours it too.
        if (!child->property("orvaneColoursFollowScheme").toBool()) {
            child->setProperty("orvaneColoursFollowScheme", true);
            QObject::connect(&colours, &OrvaneColor::schemeChanged, child, [fit, child] { fit(child); });
        }
    }
}

QUrl FileDialogSupport::startFolder()
{
    return QUrl::fromLocalFile(startDirectory().path());
}

QUrl FileDialogSupport::proposedFile(const QString& fileName)
{
    return QUrl::fromLocalFile(startDirectory().filePath(portableName(fileName)));
}

QString FileDialogSupport::portableName(const QString& name)
{
    static const QString refused = u"<>\"/\\|?*"_s;
    QString portable;
    portable.reserve(name.size());
    for (const QChar c : name) {
        if (c == u':')
            portable += u'.';
        else if (c.unicode() < 0x20 || refused.contains(c))
            portable += u'-';
        else
            portable += c;
    }
    while (portable.endsWith(u'.') || portable.endsWith(u' '))
        portable.chop(1);
    return portable;
}

QUrl FileDialogSupport::withExtension(const QUrl& chosen, const QString& proposedName)
{
    const QString path = localPath(chosen);
    const QString wanted = QFileInfo(proposedName).suffix();
    if (path.isEmpty() || wanted.isEmpty())
        return chosen;
    // A point in the name ("Referat 5. mars") is no extension: one is a few
    // letters or digits after the last point.
    static const QRegularExpression extension(u"\\.[A-Za-z0-9]{1,5}$"_s);
    if (extension.match(QFileInfo(path).fileName()).hasMatch())
        return chosen;
    return QUrl::fromLocalFile(path + u'.' + wanted);
}

QStringList FileDialogSupport::saveFilters(const QString& fileName)
{
    const QString allFiles = tr("Alle filer (*)");
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return {allFiles};
    static const QHash<QString, const char*> kinds{
        {u"md"_s, QT_TR_NOOP("Markdown")}, {u"pdf"_s, QT_TR_NOOP("PDF")}, {u"json"_s, QT_TR_NOOP("JSON")},
        {u"m4a"_s, QT_TR_NOOP("Lyd")},     {u"mp4"_s, QT_TR_NOOP("Lyd")}, {u"aac"_s, QT_TR_NOOP("Lyd")},
    };
    const auto kind = kinds.constFind(suffix.toLower());
    const QString name = kind != kinds.cend() ? tr(*kind) : suffix.toUpper();
    return {u"%1 (*.%2)"_s.arg(name, suffix), allFiles};
}

QString FileDialogSupport::localPath(const QUrl& chosen)
{
    if (chosen.isLocalFile())
        return chosen.toLocalFile();
    if (!chosen.scheme().isEmpty() || !chosen.host().isEmpty())
        return {};
    // The typed name went through QUrl's parser whole, so a "#" or "?" in it
    // split it into a fragment or a query: put them back.
    QString path = chosen.path(QUrl::FullyDecoded);
    if (chosen.hasQuery())
        path += u'?' + chosen.query(QUrl::FullyDecoded);
    if (chosen.hasFragment())
        path += u'#' + chosen.fragment(QUrl::FullyDecoded);
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

bool FileDialogSupport::fileExists(const QUrl& chosen)
{
    const QString path = localPath(chosen);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString FileDialogSupport::fileName(const QUrl& chosen)
{
    return QFileInfo(localPath(chosen)).fileName();
}

} // namespace orvane
