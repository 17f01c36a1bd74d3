/*
 * Asks the desktop's file chooser portal over D-Bus and turns its reply into an Answer. The method
 * call returns only a request handle; the user's choice comes later as a Response signal on that
 * request object. ask() therefore subscribes first, then calls, then waits on a PortalRequest that
 * holds the first result to arrive. version() is asked beforehand, because options() depends on
 * it. The stream operators give filters the structure the portal expects.
 */
#include "OrvaneDesign/Controls/FileChooserPortal.h"

#include "OrvaneDesign/DesignLogging.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The request object of one question: keeps the Response that arrives,
// even one that comes before the call's own reply, and ends the question as
// failed when the portal leaves the bus before it answers.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    explicit PortalRequest(QDBusConnection bus) : m_bus(std::move(bus)), m_watcher(FileChooserPortal::service, m_bus)
    {
        // Only the portal's departure matters: without it, a question whose portal died would wait
        // for a Response for ever.
        m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { settle({FileChooserPortal::Outcome::failed, {}}); });
    }
    ~PortalRequest() override { stopListening(); }

    // Moves the one subscription to the given path, dropping the old one; the path already in use
    // returns true at once. False means the bus did not accept the connection.
    bool listenAt(const QString& path)
    {
        if (path == m_path)
            return true;
        stopListening();
        m_path = path;
        return m_bus.connect(FileChooserPortal::service, m_path, FileChooserPortal::requestInterface, u"Response"_s, this,
                             SLOT(response(uint, QVariantMap)));
    }

    const std::optional<FileChooserPortal::Answer>& answer() const { return m_answer; }

    // The first result wins, so a portal that leaves the bus after its Response cannot turn a
    // choice into a failure. The answer is stored before the signal, because the waiting coroutine
    // reads it as soon as it resumes.
    void settle(const FileChooserPortal::Answer& answer)
    {
        if (m_answer)
            return;
        m_answer = answer;
        Q_EMIT answered();
    }

public Q_SLOTS:
    // Connected by its text signature, so its name and parameter types must stay in step with both
    // SLOT(response(uint, QVariantMap)) strings.
    void response(uint code, const QVariantMap& results) { settle(FileChooserPortal::answer(code, results)); }

Q_SIGNALS:
    void answered();

private:
    void stopListening()
    {
        if (!m_path.isEmpty())
            m_bus.disconnect(FileChooserPortal::service, m_path, FileChooserPortal::requestInterface, u"Response"_s, this,
                             SLOT(response(uint, QVariantMap)));
        m_path.clear();
    }

    // Must stay declared before m_watcher, which is constructed from it.
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QString m_path;
    std::optional<FileChooserPortal::Answer> m_answer;
};

// One pattern of a filter: 0 is a glob, 1 a MIME type.
struct FilterPattern {
    uint kind = 0;
    QString pattern;
};

constexpr uint globPattern = 0;

} // namespace

} // namespace orvane

// The macro has to stand in the global namespace, which is why orvane is closed above and opened
// again below.
Q_DECLARE_METATYPE(orvane::FilterPattern)

namespace orvane {

namespace {

// Writes the D-Bus structure (us); operator>> must read the fields in this same order.
const QDBusArgument& operator<<(QDBusArgument& argument, const FilterPattern& pattern)
{
    argument.beginStructure();
    argument << pattern.kind << pattern.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FilterPattern& pattern)
{
    argument.beginStructure();
    argument >> pattern.kind >> pattern.pattern;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // A static initialiser runs once per process, however many portals are made.
    static const bool registered = [] {
        qDBusRegisterMetaType<FilterPattern>();
        qDBusRegisterMetaType<FileChooserPortal::Filter>();
        qDBusRegisterMetaType<QList<FileChooserPortal::Filter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Writes (sa(us)), a name and its patterns. A filter "Text" with the globs *.txt and *.md goes out
// as ("Text", [(0, "*.txt"), (0, "*.md")]).
const QDBusArgument& operator<<(QDBusArgument& argument, const FileChooserPortal::Filter& filter)
{
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(QMetaType::fromType<FilterPattern>());
    for (const QString& glob : filter.globs)
        argument << FilterPattern{globPattern, glob};
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FileChooserPortal::Filter& filter)
{
    argument.beginStructure();
    argument >> filter.name;
    filter.globs.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        FilterPattern pattern;
        argument >> pattern;
        // A MIME pattern is read to move the stream on, then dropped, as Filter holds only globs.
        if (pattern.kind == globPattern)
            filter.globs.append(pattern.pattern);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

FileChooserPortal::FileChooserPortal(QDBusConnection bus) : m_bus(std::move(bus))
{
    // D-Bus can marshal the filter types only once they are registered, so this comes before any
    // question.
    registerTypes();
}

// Gives nullopt for an error reply, an empty one, a value that is no number, and 0; FileChooser
// takes that as no portal.
QCoro::Task<std::optional<uint>> FileChooserPortal::version() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << interface << u"version"_s;
    // A local copy, so nothing after the co_await touches this object, which may be gone by then.
    QDBusConnection bus = m_bus;
    const QDBusMessage reply = co_await bus.asyncCall(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    bool ok = false;
    // Properties.Get wraps its value in a variant, hence the two steps to reach the number.
    const uint version = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt(&ok);
    if (!ok || version == 0)
        co_return std::nullopt;
    co_return version;
}

QCoro::Task<FileChooserPortal::Answer> FileChooserPortal::ask(Question question, uint version) const
{
    // A token of this process's own, so that the request path is known
    // before the call and no early Response is missed.
    static uint asked = 0;
    const QString token = u"orvane%1"_s.arg(++asked);
    QDBusConnection bus = m_bus;
    // Lives in the coroutine's frame, so each co_return destroys it and ends its subscription.
    PortalRequest request(bus);
    request.listenAt(requestPath(bus.baseService(), token));

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, question.saving ? u"SaveFile"_s : u"OpenFile"_s);
    call << question.parentWindow << question.title << options(question, version, token);
    const QDBusMessage reply = co_await bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcDesign).noquote() << u"file chooser portal refused the dialog: %1"_s.arg(reply.errorMessage());
        co_return Answer{};
    }
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // The portal may return another handle than the predicted path; the subscription then moves
    // there, unless the answer has already come.
    if (!request.answer() && !handle.isEmpty() && !request.listenAt(handle))
        co_return Answer{};
    // answered fires only once, so waiting for it after an early Response would never end.
    if (!request.answer())
        co_await qCoro(&request, &PortalRequest::answered);
    co_return *request.answer();
}

QList<FileChooserPortal::Filter> FileChooserPortal::filters(const QStringList& nameFilters)
{
    // Splits off the last bracketed group: "Images (*.png *.jpg)" gives "Images" and two globs.
    // "(*.txt)" has no name, so its globs serve as the name; a filter without brackets is both
    // name and globs.
    static const QRegularExpression nameAndGlobs(u"^(.*?)\\s*\\(([^()]*)\\)\\s*$"_s);
    QList<Filter> converted;
    for (const QString& nameFilter : nameFilters) {
        const QRegularExpressionMatch match = nameAndGlobs.match(nameFilter);
        if (!match.hasMatch()) {
            converted.append({nameFilter, nameFilter.split(u' ', Qt::SkipEmptyParts)});
            continue;
        }
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        converted.append({name, match.captured(2).split(u' ', Qt::SkipEmptyParts)});
    }
    return converted;
}

QVariantMap FileChooserPortal::options(const Question& question, uint version, const QString& handleToken)
{
    // The token must be the one given to requestPath(), or the early subscription listens at the
    // wrong path.
    QVariantMap options{{u"handle_token"_s, handleToken}, {u"modal"_s, true}};
    if (!question.filters.isEmpty()) {
        options.insert(u"filters"_s, QVariant::fromValue(question.filters));
        options.insert(u"current_filter"_s, QVariant::fromValue(question.filters.constFirst()));
    }
    if (question.saving && !question.currentName.isEmpty())
        options.insert(u"current_name"_s, question.currentName);
    // An open takes a start folder from version 4 on; a save always did. The
    // folder goes as bytes that end in a NUL, as file names are bytes.
    if (!question.currentFolder.isEmpty() && (question.saving || version >= 4)) {
        // Sent as a QByteArray, which D-Bus carries as an array of bytes, not a string: "/tmp"
        // becomes five bytes with its NUL.
        QByteArray folder = QFile::encodeName(question.currentFolder);
        folder.append('\0');
        options.insert(u"current_folder"_s, folder);
    }
    return options;
}

// Builds the path the portal derives from the caller's bus name: ":1.42" with token "orvane1" ends
// in "1_42/orvane1".
QString FileChooserPortal::requestPath(const QString& sender, const QString& handleToken)
{
    QString name = sender;
    if (name.startsWith(u':'))
        name.remove(0, 1);
    name.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(name, handleToken);
}

FileChooserPortal::Answer FileChooserPortal::answer(uint response, const QVariantMap& results)
{
    switch (response) {
    case 0: {
        // Only the first file counts, as one question has one answer.
        const QStringList uris = results.value(u"uris"_s).toStringList();
        const QUrl file = uris.isEmpty() ? QUrl() : QUrl(uris.constFirst());
        // An empty list gives an empty QUrl, which is not local either, so both cases return the
        // default Answer.
        if (!file.isLocalFile())
            return {};
        return {Outcome::chosen, file};
    }
    case 1:
        return {Outcome::cancelled, {}};
    default:
        return {};
    }
}

} // namespace orvane

#include "FileChooserPortal.moc"
