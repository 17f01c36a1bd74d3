#pragma once

#include "OrvaneDesign/Controls/FileChooserPortal.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class UserDefaults;

// One question of OrvaneFileDialog: asks the desktop's own dialog through
// the file chooser portal where the desktop offers one, and otherwise has
// the view open the design's styled dialog (styledWanted). Either way the
// answer comes back through accept() or reject(), which remember the folder
// of the kind of file for the next question.
class FileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the styled dialog starts with: a save's proposed file, an open's
    // folder.
    Q_PROPERTY(QUrl start READ start NOTIFY questionChanged)
    // The filters the styled dialog offers.
    Q_PROPERTY(QStringList filters READ filters NOTIFY questionChanged)

public:
    explicit FileChooser(QObject* parent = nullptr);
    FileChooser(UserDefaults& defaults, QDBusConnection bus, QObject* parent = nullptr);

    // item is the view asking: the desktop's dialog belongs to its window.
    // An empty nameFilters offers the proposed name's kind and every file.
    Q_INVOKABLE void ask(bool saving, const QString& title, const QString& proposedName, const QStringList& nameFilters,
                         QQuickItem* item);
    // What the styled dialog handed back as the file to use: a save's name
    // typed without an extension gets its kind's.
    Q_INVOKABLE QUrl completed(const QUrl& chosen) const;
    Q_INVOKABLE void accept(const QUrl& file);
    Q_INVOKABLE void reject();

    QUrl start() const { return m_start; }
    QStringList filters() const { return m_filters; }

    // The window handle the portal takes for the window item shows in, where
    // the desktop has one to give ("x11:" and the X window's id in hex).
    static QString parentWindow(QQuickItem* item);

Q_SIGNALS:
    void chosen(const QUrl& file);
    void cancelled();
    // No desktop dialog is offered, or the one offered failed.
    void styledWanted();
    void questionChanged();

private:
    QCoro::Task<void> askDesktop(FileChooserPortal::Question question);

    UserDefaults& m_defaults;
    FileChooserPortal m_portal;
    quint64 m_question = 0;
    bool m_saving = true;
    QString m_proposedName;
    QString m_kind;
    QUrl m_start;
    QStringList m_filters;
};

} // namespace orvane
