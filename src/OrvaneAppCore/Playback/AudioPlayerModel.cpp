#include "OrvaneAppCore/Playback/AudioPlayerModel.h"

#include "OrvaneAppCore/AppCoreLogging.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Qt 6.4's GStreamer player, destroyed with its pipeline still holding the
// medium, leaves the decoder's callbacks pointing into the freed player; one
// emptied first is torn down in order.
void releaseMedia(QMediaPlayer& player)
{
    player.stop();
    player.setSource(QUrl());
}

// Fails only where the system refuses the memory.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

// The fetched audio as a file that lives in memory only: the media framework
// reads it as it reads any file, by offset, so seeking is exact, and none of
// the audio reaches a disk.
class AudioPlayerModel::MemoryFile {
public:
    static std::unique_ptr<MemoryFile> holding(const QByteArray& bytes)
    {
        const int fd = ::memfd_create("orvane-audio", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        auto file = std::unique_ptr<MemoryFile>(new MemoryFile(fd));
        if (!writeAll(fd, bytes))
            return nullptr;
        return file;
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Opened by that name, the file is opened anew, at its start.
    QUrl url() const { return QUrl::fromLocalFile(QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_fd)); }

private:
    explicit MemoryFile(int fd) : m_fd(fd) {}
    int m_fd;
};

AudioPlayerModel::AudioPlayerModel(double durationSeconds, URLProvider urlProvider, QNetworkAccessManager& network,
                                   QObject* parent)
    : QObject(parent),
      m_urlProvider(std::move(urlProvider)),
      m_network(network),
      m_duration(durationSeconds)
{
    m_ticker.setInterval(tickIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &AudioPlayerModel::tick);
}

AudioPlayerModel::~AudioPlayerModel()
{
    // A load still waiting for its media wakes, finds the model gone and ends.
    if (m_mediaSettled)
        m_mediaSettled->finish();
    // So does a fetch still on its way: its reply ends at once, and the load
    // it wakes finds the model going.
    m_going = true;
    if (m_fetching)
        m_fetching->abort();
    m_ticker.stop();
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        releaseMedia(*m_player);
    }
}

QString AudioPlayerModel::unavailableText()
{
    return tr("Lyd ikke tilgjengelig");
}

void AudioPlayerModel::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void AudioPlayerModel::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void AudioPlayerModel::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

void AudioPlayerModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AudioPlayerModel::setLoadError(std::optional<QString> error)
{
    if (error == m_loadError)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

QCoro::Task<void> AudioPlayerModel::togglePlay()
{
    if (m_isPlaying) {
        pause();
        co_return;
    }
    if (m_isLoading)
        co_return;
    if (!m_audio) {
        QPointer<AudioPlayerModel> self(this);
        const bool loaded = co_await load();
        if (!self || !loaded)
            co_return;
    }
    play();
}

void AudioPlayerModel::requestTogglePlay()
{
    // The task finishes on its own; the model is held weakly across its waits.
    (void)togglePlay();
}

QCoro::Task<bool> AudioPlayerModel::load()
{
    QPointer<AudioPlayerModel> self(this);
    setLoading(true);
    setLoadError(std::nullopt);
    // The provider is called from a copy: its captures must outlive the
    // model should the model go while the address is on its way.
    const URLProvider provider = m_urlProvider;
    QUrl url;
    try {
        url = co_await provider();
    } catch (...) {
        // The reason is not shown, logged or passed on; the next press tries again.
        url = QUrl();
    }
    if (!self)
        co_return false;
    if (url.isEmpty()) {
        setLoadError(unavailableText());
        setLoading(false);
        co_return false;
    }

    std::optional<QByteArray> audio = co_await fetch(url);
    if (!self || m_going)
        co_return false;
    if (!audio) {
        setLoadError(unavailableText());
        setLoading(false);
        co_return false;
    }

    m_audio = MemoryFile::holding(*audio);
    audio.reset();
    if (!m_audio) {
        setLoadError(unavailableText());
        setLoading(false);
        co_return false;
    }
    createPlayer();
    const Channel<bool> settled;
    m_mediaSettled = settled;
    m_player->setSource(m_audio->url());
    const std::optional<bool> playable = co_await settled.next();
    if (!self)
        co_return false;
    m_mediaSettled.reset();
    if (playable != true || !m_player) {
        dropPlayer();
        setLoadError(unavailableText());
        setLoading(false);
        co_return false;
    }

    const double mediaSeconds = static_cast<double>(m_player->duration()) / 1000.0;
    if (std::isfinite(mediaSeconds) && mediaSeconds > 0)
        setDuration(mediaSeconds);
    setLoading(false);
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> AudioPlayerModel::fetch(QUrl url)
{
    QPointer<AudioPlayerModel> self(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Owned here, not by the model: the model may go while the reply is awaited.
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    m_fetching = reply.get();
    co_await reply.get();
    if (!self || m_going)
        co_return std::nullopt;
    m_fetching = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return std::nullopt;
    co_return reply->readAll();
}

void AudioPlayerModel::createPlayer()
{
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(new QAudioOutput(m_player.get()));
    QMediaPlayer* player = m_player.get();
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            settleOrFail(false);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        // A network source reports itself buffered before its container has
        // been read; only a loaded medium knows its length and can play.
        case QMediaPlayer::LoadedMedia:
            if (m_mediaSettled)
                m_mediaSettled->send(true);
            else if (m_pendingStart)
                // Out of the player's own signal, as a press of play would.
                QMetaObject::invokeMethod(this, [this, player = QPointer<QMediaPlayer>(m_player.get())] {
                    if (!player || player != m_player.get() || !m_pendingStart)
                        return;
                    const qint64 at = *m_pendingStart;
                    m_pendingStart.reset();
                    run(at);
                }, Qt::QueuedConnection);
            break;
        case QMediaPlayer::InvalidMedia:
            settleOrFail(false);
            break;
        case QMediaPlayer::EndOfMedia:
            if (!m_mediaSettled) {
                m_ticker.stop();
                setPlaying(false);
                setCurrentTime(m_duration);
            }
            break;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::StalledMedia:
            break;
        }
    });
}

void AudioPlayerModel::play()
{
    if (m_duration > 0 && m_currentTime >= m_duration - restartMargin)
        setCurrentTime(0);
    const qint64 at = std::llround(m_currentTime * 1000.0);
    setPlaying(true);
    m_tickPosition = -1;
    m_stillTicks = 0;
    m_ticker.start();
    if (m_player && !m_playerRan)
        run(at);
    else
        startFreshPlayer(at);
}

void AudioPlayerModel::startFreshPlayer(qint64 position)
{
    if (m_player)
        releasePlayer();
    m_landingAt.reset();
    createPlayer();
    m_playerRan = false;
    m_pendingStart = position;
    m_player->setSource(m_audio->url());
}

void AudioPlayerModel::run(qint64 position)
{
    m_playerRan = true;
    m_landingAt.reset();
    if (position > 0) {
        // A paused player takes the seek before any of its audio reaches
        // the sound server; one that has not yet run would drop it.
        m_player->pause();
        m_player->setPosition(position);
        m_landingAt = position;
    }
    m_player->play();
}

void AudioPlayerModel::pause()
{
    m_ticker.stop();
    // The next run gets a player of its own: a sink corked and started again
    // can lose its place in the stream as a seek can.
    if (m_player && (m_playerRan || m_pendingStart)) {
        if (!m_pendingStart)
            followPosition();
        releasePlayer();
    }
    m_pendingStart.reset();
    m_landingAt.reset();
    setPlaying(false);
}

void AudioPlayerModel::seek(double seconds)
{
    setCurrentTime(seconds);
    const qint64 at = std::llround(seconds * 1000.0);
    if (m_pendingStart)
        m_pendingStart = at;
    else if (m_isPlaying && m_player)
        startFreshPlayer(at);
}

bool AudioPlayerModel::followPosition()
{
    const qint64 position = m_player->position();
    if (m_landingAt && position < *m_landingAt - landingToleranceMs)
        return false;
    m_landingAt.reset();
    setCurrentTime(static_cast<double>(position) / 1000.0);
    return true;
}

void AudioPlayerModel::tick()
{
    // Until a new player has read its media, and until it reports a
    // position where it was placed, the position shown stays the one asked
    // for; one that never gets there counts as standing still.
    if (!m_player || m_pendingStart)
        return;
    const bool landed = followPosition();
    const qint64 position = m_player->position();
    const bool atTheEnd =
        m_player->mediaStatus() == QMediaPlayer::EndOfMedia || position >= m_player->duration() - tickIntervalMs;
    if (!m_isPlaying || m_player->playbackState() != QMediaPlayer::PlayingState || atTheEnd ||
        (landed && position != m_tickPosition)) {
        m_tickPosition = position;
        m_stillTicks = 0;
        return;
    }
    // A run can still stop for good (the sound-server sink's clock
    // correction wraps around): a fresh player plays on from where the audio
    // stood.
    if (++m_stillTicks < stallTicks)
        return;
    m_stillTicks = 0;
    const qint64 from = std::llround(m_currentTime * 1000.0);
    qCWarning(lcAppCore).nospace() << "playback stood still at " << from << " ms while playing; starting a fresh player there";
    startFreshPlayer(from);
}

void AudioPlayerModel::settleOrFail(bool playable)
{
    if (m_mediaSettled)
        m_mediaSettled->send(playable);
    else if (!playable)
        fail();
}

void AudioPlayerModel::fail()
{
    m_ticker.stop();
    dropPlayer();
    setPlaying(false);
    setLoadError(unavailableText());
}

void AudioPlayerModel::dropPlayer()
{
    m_pendingStart.reset();
    m_landingAt.reset();
    if (m_player)
        releasePlayer();
    m_audio.reset();
}

void AudioPlayerModel::releasePlayer()
{
    if (!m_player)
        return;
    disconnect(m_player.get(), nullptr, this, nullptr);
    releaseMedia(*m_player);
    // The player may be the sender of the signal being handled.
    m_player.release()->deleteLater();
}

} // namespace orvane
