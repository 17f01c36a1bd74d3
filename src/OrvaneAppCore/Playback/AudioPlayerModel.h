#pragma once

#include "OrvanePlatform/Channel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;

namespace orvane {

// Plays back the audio of one recording for a view's play control. Nothing
// is loaded until the first press of play; then the audio's address is
// asked for, the audio is fetched into memory with the program's own network
// access (the media framework never opens the address, and no plain copy of
// the audio reaches a disk), the position is followed four times a second,
// the end of the audio is noticed and the true length is learnt from the
// media. A load that fails, an address that has expired and an error while
// playing all end in loadError, never in a player that claims to play; the
// next press asks for the address again. Main thread only.
//
// Each run of the audio, from a press of play or a seek while playing, gets
// a player of its own, placed at its start before it first plays. The
// GStreamer sink writes its audio at places in the sound server's stream
// that it counts itself; when the stream runs dry during a seek, a pause or
// a resume of a running player (as it does when a recording of the speakers
// asks the server for a short latency), every later write lands behind what
// the server has already played and is thrown away, while the position keeps
// running: a player that shows it plays and plays silence.
class AudioPlayerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)

public:
    // Yields the audio's address or throws.
    using URLProvider = std::function<QCoro::Task<QUrl>()>;

    static constexpr int tickIntervalMs = 250;
    // How close to the end a press of play starts over from the beginning.
    static constexpr double restartMargin = 0.25;
    // Ticks of a playing player standing still before it is made anew. A
    // new player's position stands still for up to about a second and a
    // half while its sink starts, and then catches up: one made anew sooner
    // would start over again and again.
    static constexpr int stallTicks = 12;
    // How far short of its start a new player may report itself and still
    // count as placed there.
    static constexpr qint64 landingToleranceMs = 40;

    // durationSeconds: the recording's known length, shown until the media
    // tells its own.
    AudioPlayerModel(double durationSeconds, URLProvider urlProvider, QNetworkAccessManager& network,
                     QObject* parent = nullptr);
    ~AudioPlayerModel() override;

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }

    // Plays or pauses; the first press loads. A press while loading is
    // ignored.
    QCoro::Task<void> togglePlay();
    // The same for a view, which cannot await.
    Q_INVOKABLE void requestTogglePlay();
    Q_INVOKABLE void pause();
    // Shows the position at once; the player follows without being waited for.
    Q_INVOKABLE void seek(double seconds);

    static QString unavailableText();

Q_SIGNALS:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isLoadingChanged();
    void loadErrorChanged();

private:
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    QCoro::Task<bool> load();
    // The audio at url, or nothing where it cannot be had.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    // A player for the audio in memory, reading it from its start.
    void createPlayer();
    void play();
    // A new player that plays from the position once its media is read.
    void startFreshPlayer(qint64 position);
    // Places the loaded, never started player at the position and plays it.
    void run(qint64 position);
    // Shows the running player's position once it has reached where it was
    // placed; tells whether it has.
    bool followPosition();
    void tick();
    void settleOrFail(bool playable);
    void fail();
    // Lets go of the player and of the audio it read.
    void dropPlayer();
    // Empties the player and lets it go; the audio it read stays.
    void releasePlayer();

    URLProvider m_urlProvider;
    QNetworkAccessManager& m_network;
    QPointer<QNetworkReply> m_fetching;
    // Set while the model is destroyed: a load woken then ends quietly.
    bool m_going = false;
    // Present from a load until a pause, and while a run plays, is about to
    // or has reached the end.
    std::unique_ptr<QMediaPlayer> m_player;
    // Whether that player has played: one that has is never started again.
    bool m_playerRan = false;
    // What the players read, kept from the load until a failure.
    class MemoryFile;
    std::unique_ptr<MemoryFile> m_audio;
    QTimer m_ticker;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    // While a load waits for its media: told once whether the media can be
    // played (its container read, so its length known) or has failed.
    std::optional<Channel<bool>> m_mediaSettled;
    // Where a player made for a run starts once its media is read.
    std::optional<qint64> m_pendingStart;
    // Where the running player was placed, until it reports a position there.
    std::optional<qint64> m_landingAt;
    // The position at the last tick, and for how many ticks it has not moved.
    qint64 m_tickPosition = -1;
    int m_stillTicks = 0;
};

} // namespace orvane
