/*
 * Runs a download as two coroutines with a pause between them for the user. begin() fetches the
 * address and emits destinationWanted(); the view answers with saveTo(), which fetches and writes
 * the bytes, or with cancel(). Success, failure and cancelling all leave through end(), which
 * forgets the address, resets the state and emits finished().
 */
#include "NoteDetail/AudioDownload.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include <QCoro/QCoroNetworkReply>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace orvane {

AudioDownload::AudioDownload(Provider provider, QString suggestedFilename, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent),
      m_provider(std::move(provider)),
      m_suggestedFilename(std::move(suggestedFilename)),
      m_network(network)
{
}

QString AudioDownload::failedText()
{
    return tr("Nedlasting feilet");
}

QString AudioDownload::proposedFileName(const QString& suggestedFilename, const QUrl& audio)
{
    // path() leaves out the query and suffix() takes what follows the last dot, so "note" with
    // "/a/rec.mp3?x=1" gives "note.mp3".
    QString extension = QFileInfo(audio.path()).suffix();
    if (extension.isEmpty())
        extension = u"m4a"_s;
    return suggestedFilename + u'.' + extension;
}

bool AudioDownload::isAudioAnswer(int status, const QString& contentType)
{
    if (status < 200 || status >= 300)
        return false;
    // Parameters are cut off and case is ignored: "Audio/MP4; codecs=x" is compared as
    // "audio/mp4".
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    return type.startsWith(u"audio/"_s) || type == u"video/mp4"_s || type == u"application/octet-stream"_s ||
           type == u"binary/octet-stream"_s;
}

void AudioDownload::begin()
{
    // The flag stays set while the save dialog is open, so a second press then is ignored too.
    if (m_downloading)
        return;
    setDownloading(true);
    setErrorMessage(QString());
    (void)fetchAddress();
}

QCoro::Task<void> AudioDownload::fetchAddress()
{
    // The object can be destroyed while the coroutine waits. After each co_await this guard is
    // checked before a member is touched.
    QPointer<AudioDownload> self(this);
    std::optional<QUrl> source;
    try {
        source = co_await m_provider();
    } catch (const std::exception& error) {
        qCInfo(lcNoteDetail).noquote() << u"audio download address failed: %1"_s.arg(QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (!source) {
        end(failedText());
        co_return;
    }
    // Stored before the signal, because a slot may call saveTo() straight from it and that needs
    // the address.
    m_source = source;
    Q_EMIT destinationWanted(proposedFileName(m_suggestedFilename, *source), tr("Lagre lydopptaket"));
}

void AudioDownload::saveTo(const QUrl& file)
{
    if (!m_downloading || !m_source)
        return;
    const QString path = FileDialogSupport::localPath(file);
    // Without a local path the download ends quietly, like a cancelled one, with no error text.
    if (path.isEmpty()) {
        end(QString());
        return;
    }
    (void)fetchAndWrite(*m_source, path);
}

void AudioDownload::cancel()
{
    if (m_downloading)
        end(QString());
}

// Both arguments are taken by value so that they live in the coroutine's frame; a reference to the
// address in m_source would dangle once end() resets it.
QCoro::Task<void> AudioDownload::fetchAndWrite(QUrl source, QString path)
{
    QPointer<AudioDownload> self(this);
    // The frame owns the reply, so each way out deletes it, also when the object is gone.
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(source)));
    co_await reply.get();
    if (!self)
        co_return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // A reply without a network error can still carry something else, such as an HTML page, so
    // status and type are checked as well.
    if (reply->error() != QNetworkReply::NoError || !isAudioAnswer(status, type)) {
        qCInfo(lcNoteDetail).noquote() << u"audio download refused: status %1 type %2"_s.arg(QString::number(status), type);
        end(failedText());
        co_return;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(). If opening or writing fails, the chain stops
    // before that and an existing file keeps its content.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(reply->readAll()) >= 0 && file.commit();
    end(written ? QString() : failedText());
}

void AudioDownload::end(const QString& error)
{
    m_source.reset();
    setErrorMessage(error);
    setDownloading(false);
    // Sent last, so that slots find the error text and the downloading flag in their final state.
    Q_EMIT finished();
}

void AudioDownload::setDownloading(bool downloading)
{
    if (m_downloading == downloading)
        return;
    m_downloading = downloading;
    Q_EMIT downloadingChanged();
}

void AudioDownload::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

} // namespace orvane
