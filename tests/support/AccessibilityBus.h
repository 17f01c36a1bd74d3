#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QRect>
#include <QString>
#include <QUuid>

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::test {

using namespace Qt::StringLiterals;

// What a screen reader sees of the programs of a D-Bus session: the AT-SPI
// tree on the session's accessibility bus, with each node's role, name,
// state, place on the screen and text. Made before the program starts, it
// switches accessibility on for the session, so that the toolkit of a
// program started afterwards publishes its windows.
class AccessibilityBus {
public:
    struct Node {
        QString service;
        QString path;
        friend bool operator==(const Node&, const Node&) = default;
    };

    // The roles these tests look for (AtspiRole).
    static constexpr uint pushButton = 43;
    static constexpr uint frame = 23;
    static constexpr uint listItem = 32;
    static constexpr uint heading = 83;
    static constexpr uint dialog = 16;

    explicit AccessibilityBus(const QString& sessionBusAddress) : AccessibilityBus(sessionBusAddress, QDBus::Block) {}

    // The tree of this very process, for a view test that reads its own
    // windows as a screen reader does. Its calls wait with the event loop
    // running, as the process answers them itself. The toolkit publishes a
    // tree only when QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set before the
    // application object is made (the test's environment), so
    // accessibility stays off for the other programs of the session.
    // Its searches start at this process's tree, none when the toolkit did
    // not publish one in time.
    static std::unique_ptr<AccessibilityBus> ofThisProcess()
    {
        // The toolkit's bridge to the bus is made the first time it is
        // asked about; it then publishes the tree once the bus is up.
        QAccessible::isActive();
        std::unique_ptr<AccessibilityBus> bus(
            new AccessibilityBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QDBus::BlockWithGui));
        bus->m_own = bus->ownTree();
        return bus;
    }
    ~AccessibilityBus()
    {
        QDBusConnection::disconnectFromBus(m_bus.name());
        QDBusConnection::disconnectFromBus(m_session.name());
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isConnected() const { return m_bus.isConnected(); }

    // The programs that published a tree (this process alone, for a bus of
    // this process).
    QList<Node> applications() const
    {
        if (m_mode == QDBus::BlockWithGui)
            return m_own ? QList<Node>{*m_own} : QList<Node>{};
        return children({u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s});
    }

    QList<Node> children(const Node& node) const
    {
        QList<Node> found;
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Node child;
            QDBusObjectPath path;
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            found << child;
        }
        list.endArray();
        return found;
    }

    QString name(const Node& node) const { return textProperty(node, u"Name"_s); }
    // What it says beyond its name (a dialog's message, a button's tip).
    QString description(const Node& node) const { return textProperty(node, u"Description"_s); }

    uint role(const Node& node) const
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetRole"_s);
        return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
    }

    // The states these tests look at (AtspiStateType).
    static constexpr uint active = 1;
    static constexpr uint checked = 4;
    static constexpr uint enabled = 8;
    static constexpr uint focused = 12;
    static constexpr uint showing = 25;

    bool hasState(const Node& node, uint state) const
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetState"_s);
        if (reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        reply.arguments().first().value<QDBusArgument>() >> words;
        return words.size() > int(state / 32) && (words.at(state / 32) & (1u << (state % 32))) != 0;
    }

    // Shown on the screen now.
    bool isShowing(const Node& node) const { return hasState(node, showing); }

    // Where it is on the screen.
    QRect extents(const Node& node) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path, u"org.a11y.atspi.Component"_s,
                                                          u"GetExtents"_s);
        get << uint(0);
        const QDBusMessage reply = m_bus.call(get, m_mode, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    // The node it belongs to; none at the top of a program's tree.
    std::optional<Node> parent(const Node& node) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path, u"org.freedesktop.DBus.Properties"_s,
                                                          u"Get"_s);
        get << u"org.a11y.atspi.Accessible"_s << u"Parent"_s;
        const QDBusMessage reply = m_bus.call(get, m_mode, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QDBusArgument reference = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
        Node up;
        QDBusObjectPath path;
        reference.beginStructure();
        reference >> up.service >> path;
        reference.endStructure();
        up.path = path.path();
        if (up.path.isEmpty() || up.path == u"/org/a11y/atspi/null"_s || up.path.endsWith(u"/root"_s))
            return std::nullopt;
        return up;
    }

    // The window (frame) that holds the node.
    std::optional<Node> frameOf(const Node& node) const
    {
        std::optional<Node> at = node;
        for (int depth = 0; at && depth < 60; ++depth, at = parent(*at))
            if (role(*at) == frame)
                return at;
        return std::nullopt;
    }

    // Does the node's action of that name ("Press" for a button), as a
    // screen reader does: no pointer and no keyboard, so it reaches a
    // program on any window system. False when it has no such action or
    // the program refused it.
    bool doAction(const Node& node, const QString& action = u"Press"_s) const
    {
        const QDBusMessage count = call(node, u"org.a11y.atspi.Action"_s, u"GetNActions"_s);
        // Qt answers with the count in a variant.
        QVariant number = count.arguments().value(0);
        if (number.canConvert<QDBusVariant>())
            number = number.value<QDBusVariant>().variant();
        const int actions = number.toInt();
        for (int i = 0; i < actions; ++i) {
            QDBusMessage name = QDBusMessage::createMethodCall(node.service, node.path, u"org.a11y.atspi.Action"_s,
                                                               u"GetName"_s);
            name << i;
            const QDBusMessage named = m_bus.call(name, m_mode, 5000);
            if (named.arguments().isEmpty() || named.arguments().first().toString() != action)
                continue;
            QDBusMessage doIt = QDBusMessage::createMethodCall(node.service, node.path, u"org.a11y.atspi.Action"_s,
                                                               u"DoAction"_s);
            doIt << i;
            const QDBusMessage done = m_bus.call(doIt, m_mode, 5000);
            return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() &&
                   done.arguments().first().toBool();
        }
        return false;
    }

    // All of its text (a text field's or a document's).
    QString text(const Node& node) const
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(node.service, node.path, u"org.a11y.atspi.Text"_s, u"GetText"_s);
        get << 0 << -1;
        const QDBusMessage reply = m_bus.call(get, m_mode, 5000);
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }

    // The first node, depth first under the given one (every program's
    // when none), that is showing and matches.
    std::optional<Node> find(const std::function<bool(const Node&)>& matches, std::optional<Node> under = std::nullopt,
                             int depth = 40) const
    {
        const QList<Node> start = under ? QList<Node>{*under} : applications();
        for (const Node& node : start)
            if (std::optional<Node> found = search(node, matches, depth))
                return found;
        return std::nullopt;
    }

    // The showing node with this name (and role, when given).
    std::optional<Node> named(const QString& wanted, std::optional<uint> wantedRole = std::nullopt) const
    {
        return find([&](const Node& node) {
            return name(node) == wanted && (!wantedRole || role(node) == *wantedRole) && isShowing(node);
        });
    }

    // The top of this process's tree, once the toolkit has published it.
    std::optional<Node> ownTree(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        const QDeadlineTimer deadline(timeout);
        do {
            const QDBusMessage names = m_bus.call(
                QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                               u"org.freedesktop.DBus"_s, u"ListNames"_s),
                m_mode, 5000);
            for (const QString& name : names.arguments().value(0).toStringList()) {
                if (!name.startsWith(u':') || name == m_bus.baseService())
                    continue;
                QDBusMessage pid = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                                  u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
                pid << name;
                if (m_bus.call(pid, m_mode, 5000).arguments().value(0).toLongLong() == QCoreApplication::applicationPid())
                    return Node{name, u"/org/a11y/atspi/accessible/root"_s};
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // The top of what a screen reader sees, one showing node a line
    // ("role 'name'" indented by depth), for a failure to print what was on
    // screen.
    QString outline(int depth = 4) const
    {
        QString lines;
        // A program that hangs answers nothing: what came in time is printed.
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        const std::function<void(const Node&, int)> walk = [&](const Node& node, int level) {
            if (deadline.hasExpired())
                return;
            lines += QString(level * 2, u' ') + u"%1 '%2'\n"_s.arg(role(node)).arg(name(node));
            if (level == depth)
                return;
            for (const Node& child : children(node))
                if (child.path.endsWith(u"/root"_s) || isShowing(child))
                    walk(child, level + 1);
        };
        for (const Node& application : applications())
            walk(application, 0);
        return lines;
    }

private:
    AccessibilityBus(const QString& sessionBusAddress, QDBus::CallMode mode)
        : m_session(QDBusConnection::connectToBus(sessionBusAddress, uniqueName())), m_mode(mode)
    {
        if (mode == QDBus::Block) {
            QDBusMessage enable = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                                 u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            enable << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
            m_session.call(enable, QDBus::Block, 10000);
        }
        const QDBusMessage address = m_session.call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s),
            m_mode, 10000);
        if (address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty())
            m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(), uniqueName());
    }

    static QString uniqueName() { return u"a11y-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    std::optional<Node> search(const Node& node, const std::function<bool(const Node&)>& matches, int depth) const
    {
        if (matches(node))
            return node;
        if (depth == 0)
            return std::nullopt;
        for (const Node& child : children(node)) {
            // A node that is not shown hides its whole branch.
            if (!child.path.endsWith(u"/root"_s) && !isShowing(child))
                continue;
            if (std::optional<Node> found = search(child, matches, depth - 1))
                return found;
        }
        return std::nullopt;
    }

    QString textProperty(const Node& node, const QString& property) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path, u"org.freedesktop.DBus.Properties"_s,
                                                          u"Get"_s);
        get << u"org.a11y.atspi.Accessible"_s << property;
        const QDBusMessage reply = m_bus.call(get, m_mode, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    QDBusMessage call(const Node& node, const QString& interface, const QString& method) const
    {
        return m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, interface, method), m_mode, 5000);
    }

    QDBusConnection m_session;
    QDBus::CallMode m_mode;
    QDBusConnection m_bus{QString()};
    std::optional<Node> m_own;
};

} // namespace orvane::test
