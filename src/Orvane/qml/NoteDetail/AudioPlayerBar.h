#pragma once

#include "NoteDetail/AudioDownload.h"

#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneClient/Wire/SessionInput.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class NotesStore;

// The one-line player of a recorded session: what its play button, times,
// scrubber, download button and error line show. While the user drags the
// scrubber the shown position follows the thumb and the player is left
// alone; letting go seeks once.
class AudioPlayerBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the note detail pane")
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY changed)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY changed)
    Q_PROPERTY(QString playName READ playName NOTIFY changed)
    Q_PROPERTY(double shownPosition READ shownPosition NOTIFY changed)
    Q_PROPERTY(double upperBound READ upperBound NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY changed)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(orvane::AudioDownload* download READ download CONSTANT)

public:
    AudioPlayerBar(AudioPlayerModel& player, double durationSeconds, AudioDownload::Provider downloadProvider,
                   QString suggestedFilename, QNetworkAccessManager& network, QObject* parent = nullptr);

    // The player of an input's audio from the notes store and its bar,
    // which saves the same audio as a download.
    struct ForInput {
        std::unique_ptr<AudioPlayerModel> player;
        AudioPlayerBar* bar = nullptr;
    };
    static ForInput forInput(const SessionInput& input, NotesStore& store, QString suggestedFilename,
                             QNetworkAccessManager& network, QObject* parent);

    AudioPlayerModel& player() const { return *m_player; }
    bool playing() const { return m_player && m_player->isPlaying(); }
    bool playEnabled() const { return m_player && !m_player->isLoading(); }
    QString playSymbol() const { return playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }
    QString playName() const;
    double shownPosition() const;
    // The larger of the media's and the caller's length, at least 0.1 s.
    double upperBound() const;
    QString positionText() const;
    QString lengthText() const;
    bool scrubbing() const { return m_scrubbing; }
    // The player's load error first, else the download's.
    QString errorText() const;
    AudioDownload* download() const { return m_download; }

    Q_INVOKABLE void togglePlay();
    // The thumb moved to seconds while dragging.
    Q_INVOKABLE void scrub(double seconds);
    Q_INVOKABLE void setScrubbing(bool editing);
    // A window tells whether it shows this bar; once none does (closed,
    // gone) the audio pauses rather than play on with no control in sight.
    Q_INVOKABLE void setShownBy(QObject* view, bool shown);

Q_SIGNALS:
    void changed();

private:
    QPointer<AudioPlayerModel> m_player;
    double m_durationSeconds;
    AudioDownload* m_download;
    bool m_scrubbing = false;
    double m_scrubValue = 0;
    QSet<QObject*> m_shownBy;
};

} // namespace orvane
