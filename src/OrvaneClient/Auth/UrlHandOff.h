#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace orvane {

// Carries a second start of the application to the instance that is already
// running, over a local socket that only this user can reach: a callback or
// deep-link URL (the desktop opens "orvane:" URLs by starting the program
// with the URL), or, for a start without one, the wish to see the
// application.
class UrlHandOff : public QObject {
    Q_OBJECT

public:
    explicit UrlHandOff(QObject* parent = nullptr);
    ~UrlHandOff() override;

    // In the user's runtime folder, named after the bundle identifier.
    static QString serverName();

    // Starts receiving; takes over a socket file left by a crashed instance.
    // False when another running instance already receives.
    bool listen();
    bool isListening() const;

    // What became of a line handed to the running instance.
    enum class Delivery {
        taken,
        // Nobody listens (yet): no instance, or one still starting.
        nobodyReceives,
        // A receiver took the connection but did not confirm in time. It
        // drops the line if it reads it after the sender left, so a line
        // never arrives after its sender told the user that it did not.
        notConfirmed,
    };

    // For the second process: hands the URL over and waits for the receiver
    // to confirm, on one connection.
    static Delivery deliver(const QUrl& url, int timeoutMs);
    // The same for a start without a URL.
    static Delivery deliverActivation(int timeoutMs);
    // True when taken.
    static bool send(const QUrl& url, int timeoutMs = 5000);
    static bool sendActivation(int timeoutMs = 5000);

    // The URL as it may appear in a log: no query, fragment or user info,
    // since a callback's query carries the authorization code and state.
    static QString loggable(const QUrl& url);

Q_SIGNALS:
    void received(const QUrl& url);
    // The program was started again without a URL.
    void activationRequested();

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    static Delivery deliverLine(const QByteArray& line, int timeoutMs);

    QLocalServer* m_server = nullptr;
};

} // namespace orvane
