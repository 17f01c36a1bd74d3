#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QDBusArgument;

namespace orvane {

// The desktop's own file dialog, asked through the freedesktop file chooser
// portal: GNOME and KDE answer with the dialog their users know. The portal
// answers a question twice: the call returns a request object at once, and
// that object's Response signal carries the answer once the user is done.
class FileChooserPortal {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.FileChooser");
    static inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

    // One entry of the dialog's filter box: its name and its glob patterns.
    struct Filter {
        QString name;
        QStringList globs;

        friend bool operator==(const Filter&, const Filter&) = default;
    };

    struct Question {
        bool saving = true;
        // "x11:<hex id>" of the window the dialog belongs to; empty when the
        // desktop cannot be told.
        QString parentWindow;
        QString title;
        // The name a save proposes.
        QString currentName;
        // The folder the dialog starts in.
        QString currentFolder;
        QList<Filter> filters;
    };

    enum class Outcome { chosen, cancelled, failed };
    struct Answer {
        Outcome outcome = Outcome::failed;
        QUrl file;

        friend bool operator==(const Answer&, const Answer&) = default;
    };

    explicit FileChooserPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // The version of the chooser the desktop offers; none when no portal on
    // the bus offers one (a portal without a chooser back-end lacks the
    // interface).
    QCoro::Task<std::optional<uint>> version() const;
    // Shows the desktop's dialog and waits for the user. A call the portal
    // refuses, a response that is neither a choice nor a cancellation, and
    // a portal that leaves the bus meanwhile all end as failed.
    QCoro::Task<Answer> ask(Question question, uint version) const;

    // Qt's "Markdown (*.md)" filters as the portal takes them.
    static QList<Filter> filters(const QStringList& nameFilters);
    // The options of the call: version tells which the portal knows.
    static QVariantMap options(const Question& question, uint version, const QString& handleToken);
    // Where the portal puts the request object of a call from sender with
    // this token; portals older than the token return another, and say so.
    static QString requestPath(const QString& sender, const QString& handleToken);
    // The answer a Response signal carries.
    static Answer answer(uint response, const QVariantMap& results);

private:
    QDBusConnection m_bus;
};

const QDBusArgument& operator<<(QDBusArgument& argument, const FileChooserPortal::Filter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, FileChooserPortal::Filter& filter);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::FileChooserPortal::Filter)
