#pragma once

#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace orvane::test {

// A desktop service played by python3-dbusmock on the test session's bus:
// either one of dbusmock's templates or a bare object whose methods the test
// adds. It records every call, and emits the signals the test asks for as
// the service itself. A test that starts one holds its RESOURCE_LOCK, since
// the name is the bus's one.
class DbusMock {
public:
    // arguments: after "python3 -m dbusmock --session", e.g. {"--template",
    // "notification_daemon"}, or the service, path and interface of a bare
    // object.
    DbusMock(QString service, QString path, const QStringList& arguments) : m_service(std::move(service)), m_path(std::move(path))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session")} + arguments);
    }
    ~DbusMock()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    // True once the mock owns its name on the bus.
    bool started()
    {
        return m_process.waitForStarted() &&
               waitUntil([this] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service).value(); });
    }

    // A method of the mock's control interface (AddMethod, EmitSignal, …).
    QDBusMessage control(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_service, m_path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call);
    }

    bool addMethod(const QString& interface, const QString& name, const QString& inSignature, const QString& outSignature,
                   const QString& code = QString())
    {
        return control(QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code}).type() ==
               QDBusMessage::ReplyMessage;
    }

    bool emitSignal(const QString& interface, const QString& name, const QString& signature, const QVariantList& arguments)
    {
        return control(QStringLiteral("EmitSignal"), {interface, name, signature, arguments}).type() ==
               QDBusMessage::ReplyMessage;
    }

    // The arguments of every call of a method so far, oldest first;
    // containers stay QDBusArguments (read them with qdbus_cast).
    QList<QVariantList> calls(const QString& method)
    {
        QList<QVariantList> found;
        const QDBusMessage reply = control(QStringLiteral("GetMethodCalls"), {method});
        if (reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> time >> arguments;
            list.endStructure();
            found << arguments;
        }
        list.endArray();
        return found;
    }

private:
    QString m_service;
    QString m_path;
    QProcess m_process;
};

} // namespace orvane::test
