#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace orvane::test {

// Qt Quick's own file dialog in a window, used as a person uses it: read
// what it shows, type a name into its field, pick a file in its list, press
// its buttons with the pointer.
class FileDialogDriver {
public:
    explicit FileDialogDriver(QQuickWindow& window);

    // Waits until the dialog is open and drawn; false when it never opens.
    bool opened();
    // Waits until it has closed.
    bool closed() const;

    QString title() const;
    // The name in the file name field; empty for an open dialog.
    QString fileName() const;
    bool fileNameShown() const;
    // The texts of the dialog's visible buttons and labels.
    QStringList buttonTexts() const;
    QStringList labelTexts() const;
    // The folder the dialog lists, as a local path.
    QString folder() const;

    // Clicks into the name field, selects what it holds and types name, then
    // Enter.
    void typeFileName(const QString& name);
    // Clicks the file of that name in the dialog's list.
    bool pick(const QString& name);
    // Clicks the dialog's button with this text.
    bool press(const QString& text);

private:
    QList<QQuickItem*> dialogItems() const;
    // The first item of the dialog that matches, once there is one.
    QQuickItem* shown(const std::function<bool(QQuickItem*)>& matches) const;
    QQuickItem* found(const QString& objectName) const;

    QQuickWindow& m_window;
    QPointer<QQuickItem> m_popupItem;
};

// A home folder of the test's own with a documents folder in it, where the
// file dialogs start; the real one comes back at the end.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString documents() const;
    QString documentsFile(const QString& name) const;

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
    bool m_hadConfig;
};

} // namespace orvane::test
