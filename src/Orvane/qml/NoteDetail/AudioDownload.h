#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

// The download button's work: asks for the audio's address, lets the view
// ask the user where to save it (destinationWanted → saveTo or cancel), then
// fetches the bytes and writes them atomically. An answer that is not a
// successful audio answer writes nothing and reads "Nedlasting feilet".
class AudioDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the audio player bar")
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using Provider = std::function<QCoro::Task<QUrl>()>;

    AudioDownload(Provider provider, QString suggestedFilename, QNetworkAccessManager& network, QObject* parent = nullptr);

    bool downloading() const { return m_downloading; }
    QString errorMessage() const { return m_errorMessage; }

    static QString failedText();
    // The name offered in the save dialog: the suggestion with the address's
    // extension, "m4a" when it has none.
    static QString proposedFileName(const QString& suggestedFilename, const QUrl& audio);
    // A 2xx answer whose type is audio (or a container audio comes in).
    static bool isAudioAnswer(int status, const QString& contentType);

    Q_INVOKABLE void begin();
    Q_INVOKABLE void saveTo(const QUrl& file);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void downloadingChanged();
    void errorMessageChanged();
    // The view shows its save dialog with this name; the message is the
    // dialog's title.
    void destinationWanted(const QString& fileName, const QString& message);
    void finished();

private:
    QCoro::Task<void> fetchAddress();
    QCoro::Task<void> fetchAndWrite(QUrl source, QString path);
    void setDownloading(bool downloading);
    void setErrorMessage(const QString& message);
    void end(const QString& error);

    Provider m_provider;
    QString m_suggestedFilename;
    QNetworkAccessManager& m_network;
    std::optional<QUrl> m_source;
    bool m_downloading = false;
    QString m_errorMessage;
};

} // namespace orvane
