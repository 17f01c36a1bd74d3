#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include "OrvaneDesign/Controls/ButtonStyle.h"
#include "OrvaneDesign/DesignLogging.h"
#include "OrvaneDesign/Tokens/OrvaneRadius.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJSValue>
#include <QLocale>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>

#include <array>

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

QDir documentsOrHome()
{
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return documents.path().isEmpty() || !documents.exists() ? QDir::home() : documents;
}

// The token each palette role of Qt's dialog takes.
struct PaletteRole {
    const char* role;
    OrvaneColor::Token token;
};

using Token = OrvaneColor::Token;
constexpr std::array paletteRoles{
    // The dialog's body and its list; the header, the footer and the
    // rows a tint of the highlight marks.
    PaletteRole{"window", Token::surface},
    PaletteRole{"light", Token::surface},
    PaletteRole{"midlight", Token::surfaceMuted},
    PaletteRole{"alternateBase", Token::surfaceMuted},
    // The title, the labels and the folder path's buttons.
    PaletteRole{"windowText", Token::textPrimary},
    PaletteRole{"base", Token::surface},
    PaletteRole{"text", Token::textPrimary},
    PaletteRole{"placeholderText", Token::textTertiary},
    PaletteRole{"button", Token::surfaceMuted},
    PaletteRole{"buttonText", Token::textPrimary},
    // The boundaries of the fields and the dialog's frame.
    PaletteRole{"mid", Token::controlBorder},
    PaletteRole{"dark", Token::controlBorder},
    PaletteRole{"highlight", Token::accent},
    // The current row draws its words on the row tinted with a little of
    // the highlight, not on the highlight itself.
    PaletteRole{"highlightedText", Token::textPrimary},
    PaletteRole{"link", Token::link},
};

// Qt's rows word a file's size and time in the process's locale, which on
// an English desktop reads "10 bytes" and "16 Dec 2026" in a Norwegian
// dialog. The row's own labels are found by the words they show.
void wordRowInNorwegian(QQuickItem* row)
{
    static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    const QLocale process;
    const qint64 size = row->property("fileSize").toLongLong();
    const QDateTime modified = row->property("fileModified").toDateTime();
    const QString processSize = process.formattedDataSize(size);
    const QString processTime = process.toString(modified, QLocale::ShortFormat);
    QList<QQuickItem*> items{row};
    for (qsizetype i = 0; i < items.size(); ++i) {
        QQuickItem* inside = items.at(i);
        items.append(inside->childItems());
        if (!inside->inherits("QQuickText"))
            continue;
        const QString text = inside->property("text").toString();
        if (text == processSize)
            inside->setProperty("text", norwegian.formattedDataSize(size));
        else if (modified.isValid() && text == processTime)
            inside->setProperty("text", norwegian.toString(modified, QLocale::ShortFormat));
    }
}

void fitPalette(QObject* holder, const OrvaneColor& colours)
{
    if (auto* palette = holder->property("palette").value<QObject*>()) {
        for (const PaletteRole& role : paletteRoles)
            palette->setProperty(role.role, colours.color(role.token));
    }
}

// A field's edge as the design's own fields draw it: the style's own edge all
// but vanishes on the dark page.
void fitFieldBorder(QQuickItem* field)
{
    auto* background = field->property("background").value<QQuickItem*>();
    QObject* border = background ? background->property("border").value<QObject*>() : nullptr;
    if (!border)
        return;
    const auto fit = [field, border] {
        const OrvaneColor& colours = OrvaneColor::shared();
        QQmlProperty(border, u"color"_s).write(field->hasActiveFocus() ? colours.accent() : colours.controlBorder());
    };
    fit();
    if (!field->property("orvaneBorderFollowsFocus").toBool()) {
        field->setProperty("orvaneBorderFollowsFocus", true);
        QObject::connect(field, &QQuickItem::activeFocusChanged, border, fit);
    }
}

// Draws one of the footer's buttons or the filter box as the design's own
// buttons: the style draws flat grey boxes without an edge, and its
// confirming button looks like the other. The colours come from the buttons'
// one rule. Writing them drops the style's bindings, so the follower draws
// the box again on each change of the control's state.
class ButtonLook : public QObject {
    Q_OBJECT

public:
    ButtonLook(QQuickItem* control, bool prominent) : QObject(control), m_control(control), m_prominent(prominent)
    {
        const QMetaMethod redraw = metaObject()->method(metaObject()->indexOfSlot("fit()"));
        for (const char* signal : {"downChanged()", "pressedChanged()", "visualFocusChanged()", "enabledChanged()"}) {
            const int index = control->metaObject()->indexOfSignal(signal);
            if (index >= 0)
                connect(control, control->metaObject()->method(index), this, redraw);
        }
        fit();
    }

public Q_SLOTS:
    void fit()
    {
        auto* background = m_control->property("background").value<QQuickItem*>();
        if (!background)
            return;
        ButtonStyle::State state;
        state.prominent = m_prominent;
        state.enabled = m_control->isEnabled();
        state.down = m_control->property("down").toBool() || m_control->property("pressed").toBool();
        const OrvaneColor& colours = OrvaneColor::shared();
        const ButtonStyle::Look look = ButtonStyle::look(state, colours.scheme());
        const bool focused = m_control->property("visualFocus").toBool();
        QQmlProperty(background, u"visible"_s).write(true);
        QQmlProperty(background, u"radius"_s).write(OrvaneRadius::small);
        // Fusion's panel paints a gradient over its colour and an inner
        // line over both.
        if (background->metaObject()->indexOfProperty("gradient") >= 0)
            QQmlProperty(background, u"gradient"_s).write(QVariant::fromValue(QJSValue(QJSValue::NullValue)));
        for (QQuickItem* inner : background->childItems())
            QQmlProperty(inner, u"visible"_s).write(false);
        QQmlProperty(background, u"color"_s).write(look.fill);
        if (auto* border = background->property("border").value<QObject*>()) {
            QQmlProperty(border, u"width"_s).write(focused ? 2 : look.border.isValid() ? 1 : 0);
            QQmlProperty(border, u"color"_s).write(focused ? colours.accent() : look.border);
        }
        // A button's label, or the chosen filter's words in the box.
        auto* label = m_control->property("contentItem").value<QQuickItem*>();
        if (label && label->metaObject()->indexOfProperty("color") >= 0)
            QQmlProperty(label, u"color"_s).write(look.text);
    }

private:
    QQuickItem* m_control;
    bool m_prominent;
};

bool insideButtonBox(const QQuickItem* item)
{
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->inherits("QQuickDialogButtonBox"))
            return true;
    }
    return false;
}

// The confirming button of the dialog's footer, by its role in the box.
bool confirms(QQuickItem* button)
{
    const QQmlProperty role(button, u"DialogButtonBox.buttonRole"_s, qmlContext(button));
    return role.isValid() && role.read().toInt() == 0; // AcceptRole
}

void fitButtonLook(QQuickItem* control, bool prominent)
{
    if (auto* look = control->findChild<ButtonLook*>(QString(), Qt::FindDirectChildrenOnly))
        look->fit();
    else
        new ButtonLook(control, prominent);
}

void fitDialogColours(QObject* dialog)
{
    const OrvaneColor& colours = OrvaneColor::shared();
    fitPalette(dialog, colours);
    // The page behind is set aside, as behind the design's own dialogs.
    dialog->setProperty("dim", true);
    auto* popup = dialog->property("contentItem").value<QQuickItem*>();
    while (popup && popup->parentItem() && !popup->inherits("QQuickPopupItem"))
        popup = popup->parentItem();
    if (!popup)
        return;
    QList<QQuickItem*> items{popup};
    for (qsizetype i = 0; i < items.size(); ++i) {
        QQuickItem* inside = items.at(i);
        items.append(inside->childItems());
        // Qt 6.4 hands a palette set on the dialog on to few of the controls
        // inside it: the footer's and the list's keep the light one they
        // were made with.
        if (inside->inherits("QQuickControl") || inside->inherits("QQuickLabel") || inside->inherits("QQuickTextField"))
            fitPalette(inside, colours);
        // The folder path's box is drawn white whatever the palette says.
        if (inside->inherits("QQuickFolderBreadcrumbBar")) {
            if (auto* background = inside->property("background").value<QQuickItem*>())
                background->setProperty("color", colours.surface());
        }
        if (inside->objectName().startsWith(u"fileDialogDelegate"_s))
            wordRowInNorwegian(inside);
        if ((inside->inherits("QQuickButton") && insideButtonBox(inside)) || inside->inherits("QQuickComboBox"))
            fitButtonLook(inside, inside->inherits("QQuickButton") && confirms(inside));
        // Selected words in a field stand on the highlight itself.
        if (inside->inherits("QQuickTextField")) {
            inside->setProperty("selectedTextColor", colours.onAccent());
            fitFieldBorder(inside);
        }
        // The folder path's separators and the buttons' symbols take the
        // buttons' fill from their style, all but invisible on the page. The
        // style's binding goes, or the next palette change brings it back.
        if (inside->inherits("QQuickIconImage"))
            QQmlProperty(inside, u"color"_s).write(colours.textSecondary());
        // The list makes its rows when it has read the folder, after the
        // dialog opened, and anew for each folder it shows.
        if (inside->inherits("QQuickListView") && !inside->property("orvaneColoursFollowRows").toBool()) {
            inside->setProperty("orvaneColoursFollowRows", true);
            if (auto* rows = inside->property("contentItem").value<QQuickItem*>())
                QObject::connect(rows, &QQuickItem::childrenChanged, dialog, [dialog] { fitDialogColours(dialog); });
        }
    }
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
    // Qt parents the dialog it draws to the window it shows in.
    for (QObject* child : window->children()) {
        if (!child->inherits("QQuickFileDialogImpl"))
            continue;
        fitDialogColours(child);
        // A scheme switched while the dialog is open recolours it too.
        if (!child->property("orvaneColoursFollowScheme").toBool()) {
            child->setProperty("orvaneColoursFollowScheme", true);
            QObject::connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, child,
                             [child] { fitDialogColours(child); });
        }
    }
}

QString FileDialogSupport::kindOf(const QString& proposedName, const QStringList& nameFilters)
{
    static const QRegularExpression extension(u"\\.([A-Za-z0-9]{1,5})$"_s);
    const QString suffix = extension.match(proposedName).captured(1).toLower();
    if (!suffix.isEmpty() || nameFilters.isEmpty())
        return suffix;
    static const QRegularExpression glob(u"\\*\\.([A-Za-z0-9]+)"_s);
    return glob.match(nameFilters.constFirst()).captured(1).toLower();
}

QString FileDialogSupport::startDirectory(const QString& kind, const UserDefaults& defaults)
{
    const QString remembered = defaults.stringValue(folderKey(kind)).value_or(QString());
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return documentsOrHome().path();
}

void FileDialogSupport::rememberFolder(const QString& kind, const QUrl& chosen, UserDefaults& defaults)
{
    const QString path = localPath(chosen);
    if (!path.isEmpty())
        defaults.setValue(folderKey(kind), QFileInfo(path).absolutePath());
}

QString FileDialogSupport::folderKey(const QString& kind)
{
    return u"orvane.fileDialog.folder.%1"_s.arg(kind.isEmpty() ? u"other"_s : kind);
}

QUrl FileDialogSupport::proposedFile(const QString& fileName, const QString& folder)
{
    return QUrl::fromLocalFile(QDir(folder).filePath(portableName(fileName)));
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
    // A point in the name ("Referat 5. mars", "Referat 14.30") is no
    // extension: one is a few letters or digits after the last point, at
    // least one of them a letter.
    static const QRegularExpression extension(u"\\.(?=[0-9]*[A-Za-z])[A-Za-z0-9]{1,5}$"_s);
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

#include "FileDialogSupport.moc"
