/*
 * Finds the file dialog Qt Quick draws inside a window by class and object names, reads its
 * properties and sends it real mouse and key events. A test calls opened() first, because that
 * stores the popup item from which the button, label and field lookups start. The title, the
 * folder and closed() look the open dialog up afresh instead. ScopedHome stands apart: it points
 * the home and configuration variables at a temporary folder for as long as it lives.
 */
#include "support/FileDialogDriver.h"

#include "support/RunTask.h"
#include "support/ViewShots.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane::test {

namespace {

// Qt parents the dialog it draws to the window it shows in.
QObject* openDialog(QQuickWindow& window)
{
    // A closed dialog can still exist as a child object, so finding the class is not enough: the
    // opened property decides.
    for (QObject* child : window.findChildren<QObject*>()) {
        if (child->inherits("QQuickFileDialogImpl") && child->property("opened").toBool())
            return child;
    }
    return nullptr;
}

void clickItem(QQuickWindow& window, QQuickItem* item)
{
    // Events take window coordinates, so the item's centre is mapped to the scene: an 80×30 item
    // at 100,200 is clicked at 140,215.
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

FileDialogDriver::FileDialogDriver(QQuickWindow& window)
    : m_window(window)
{
}

bool FileDialogDriver::opened()
{
    QObject* dialog = nullptr;
    // The condition stores what it finds on each poll, so dialog is set once the wait succeeds.
    if (!waitUntil([&] { return (dialog = openDialog(m_window)) != nullptr; }))
        return false;
    // Climbs from the content to the popup item around it, so that the header and the button box
    // beside the content are searched too. Without such an ancestor the result is null and
    // opened() fails.
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    while (content && !content->inherits("QQuickPopupItem"))
        content = content->parentItem();
    m_popupItem = content;
    return m_popupItem && !settledFrame(m_window).isNull();
}

bool FileDialogDriver::closed() const
{
    // Also true at once for a dialog that never opened, so a test has to see opened() succeed
    // first.
    return waitUntil([&] { return openDialog(m_window) == nullptr; });
}

QList<QQuickItem*> FileDialogDriver::dialogItems() const
{
    // Empty before opened() has run, and again once the popup item is destroyed, since the
    // QPointer then reads null.
    QList<QQuickItem*> all;
    if (m_popupItem)
        all.append(m_popupItem);
    // The list is its own queue: children go to the end while the index moves on, which gives
    // breadth-first order. The size must be read anew each round, and iterators would not survive
    // the appends.
    for (qsizetype i = 0; i < all.size(); ++i)
        all.append(all.at(i)->childItems());
    return all;
}

QQuickItem* FileDialogDriver::found(const QString& objectName) const
{
    for (QQuickItem* item : dialogItems()) {
        if (item->objectName() == objectName)
            return item;
    }
    return nullptr;
}

QString FileDialogDriver::title() const
{
    QObject* dialog = openDialog(m_window);
    return dialog ? dialog->property("title").toString() : QString();
}

QString FileDialogDriver::fileName() const
{
    // Hidden items are found as well, so visibility is checked here. An empty result can mean a
    // missing, hidden or blank field; fileNameShown() tells the last from the others.
    QQuickItem* field = found(u"fileNameTextField"_s);
    return field && field->isVisible() ? field->property("text").toString() : QString();
}

bool FileDialogDriver::fileNameShown() const
{
    QQuickItem* field = found(u"fileNameTextField"_s);
    return field && field->isVisible();
}

QStringList FileDialogDriver::buttonTexts() const
{
    // Looks only inside button boxes, so clickable items elsewhere in the dialog do not count as
    // its buttons.
    QStringList texts;
    for (QQuickItem* box : dialogItems()) {
        if (!box->inherits("QQuickDialogButtonBox"))
            continue;
        QList<QQuickItem*> inside{box};
        for (qsizetype i = 0; i < inside.size(); ++i)
            inside.append(inside.at(i)->childItems());
        for (QQuickItem* item : inside) {
            if (item->isVisible() && item->inherits("QQuickAbstractButton"))
                texts.append(item->property("text").toString());
        }
    }
    return texts;
}

QStringList FileDialogDriver::labelTexts() const
{
    QStringList texts;
    for (QQuickItem* item : dialogItems()) {
        if (item->isVisible() && item->inherits("QQuickLabel"))
            texts.append(item->property("text").toString());
    }
    return texts;
}

QString FileDialogDriver::folder() const
{
    QObject* dialog = openDialog(m_window);
    return dialog ? dialog->property("currentFolder").toUrl().toLocalFile() : QString();
}

void FileDialogDriver::typeFileName(const QString& name)
{
    QQuickItem* field = found(u"fileNameTextField"_s);
    if (!field) {
        ADD_FAILURE() << "the dialog has no file name field";
        return;
    }
    // Keys go to the active window; Xvfb has no window manager to make it so.
    m_window.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    clickItem(m_window, field);
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // Selects the old name, so the first key typed replaces it.
    QTest::keyClick(&m_window, Qt::Key_A, Qt::ControlModifier);
    // Each character as the key that types it, Key_unknown beyond ASCII
    // letters and digits: the field takes those by their text alone.
    for (const QChar c : name) {
        const QChar upper = c.toUpper();
        // Qt's key codes for ASCII letters and digits equal the upper-case character: b (98)
        // becomes 66, which is Key_B, while the text sent stays b.
        const bool plain = upper.unicode() < 128 && upper.isLetterOrNumber();
        const Qt::Key code = plain ? Qt::Key(upper.unicode()) : (c == u' ' ? Qt::Key_Space : Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Press, &m_window, code, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &m_window, code, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(&m_window, Qt::Key_Return);
}

QQuickItem* FileDialogDriver::shown(const std::function<bool(QQuickItem*)>& matches) const
{
    QQuickItem* found = nullptr;
    (void)waitUntil([&] {
        // Lists the items anew on every poll, because the dialog may create its rows after it
        // opens. A timeout leaves null.
        const QList<QQuickItem*> items = dialogItems();
        const auto at = std::find_if(items.begin(), items.end(), matches);
        found = at == items.end() ? nullptr : *at;
        return found != nullptr;
    });
    return found;
}

bool FileDialogDriver::pick(const QString& name)
{
    QQuickItem* delegate = shown([&](QQuickItem* item) {
        // Compares the last part of the row's file URL, so name is a bare file name without a
        // folder.
        return item->objectName().startsWith(u"fileDialogDelegate") && item->property("file").toUrl().fileName() == name;
    });
    if (delegate)
        clickItem(m_window, delegate);
    return delegate != nullptr;
}

bool FileDialogDriver::press(const QString& text)
{
    QQuickItem* button = shown([&](QQuickItem* item) {
        // Waiting for enabled as well lets a button that becomes usable late still be pressed. The
        // text must match exactly.
        return item->isVisible() && item->isEnabled() && item->inherits("QQuickAbstractButton") &&
               item->property("text").toString() == text;
    });
    if (button)
        clickItem(m_window, button);
    return button != nullptr;
}

ScopedHome::ScopedHome()
    : m_oldHome(qgetenv("HOME")),
      m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    // Both folders exist before the variables name them.
    QDir(m_home.path()).mkpath(u"Documents"_s);
    QDir(m_home.path()).mkpath(u".config"_s);
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The documents folder is named in the configuration folder's
    // user-dirs.dirs; without one it is Documents in the home folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u".config"_s)));
}

ScopedHome::~ScopedHome()
{
    // The body runs before m_home is destroyed, so the variables stop naming the temporary folder
    // before it is deleted. An unset configuration variable is unset again rather than left empty,
    // which qgetenv alone could not tell apart.
    qputenv("HOME", m_oldHome);
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString ScopedHome::documents() const
{
    return m_home.filePath(u"Documents"_s);
}

QString ScopedHome::documentsFile(const QString& name) const
{
    // Only builds the path; the file is not created.
    return QDir(documents()).filePath(name);
}

} // namespace orvane::test
