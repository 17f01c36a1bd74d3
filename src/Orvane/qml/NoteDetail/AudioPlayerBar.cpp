/*
 * Derives what a player bar shows from a player it holds weakly, a download it owns and its own
 * scrubbing state. Signals of the player and the download's error are folded into one changed(),
 * which makes QML read the bar's properties again. During a drag the position comes from
 * m_scrubValue; ending the drag passes it to the player as one seek. The bar also tracks the views
 * that show it, to pause when the last one leaves.
 */
#include "NoteDetail/AudioPlayerBar.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAudioCore/RecordingDurationFormatter.h"

#include <algorithm>

namespace orvane {

AudioPlayerBar::AudioPlayerBar(AudioPlayerModel& player, double durationSeconds, AudioDownload::Provider downloadProvider,
                               QString suggestedFilename, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent),
      m_player(&player),
      m_durationSeconds(durationSeconds),
      m_download(new AudioDownload(std::move(downloadProvider), std::move(suggestedFilename), network, this))
{
    for (auto signal :
         {&AudioPlayerModel::isPlayingChanged, &AudioPlayerModel::currentTimeChanged, &AudioPlayerModel::durationChanged,
          &AudioPlayerModel::isLoadingChanged, &AudioPlayerModel::loadErrorChanged})
        connect(&player, signal, this, &AudioPlayerBar::changed);
    // errorText() can show the download's message, so a change there has to refresh the bar too.
    connect(m_download, &AudioDownload::errorMessageChanged, this, &AudioPlayerBar::changed);
}

AudioPlayerBar::ForInput AudioPlayerBar::forInput(const SessionInput& input, NotesStore& store, QString suggestedFilename,
                                                  QNetworkAccessManager& network, QObject* parent)
{
    // The providers run after this call has returned, so they copy the input's id but keep a plain
    // pointer to the store, which must outlive both the player and the bar.
    NotesStore* source = &store;
    const QString inputID = input.id;
    ForInput made;
    made.player = std::make_unique<AudioPlayerModel>(input.durationSeconds(),
                                                     [source, inputID] { return source->audioURL(inputID, false); }, network);
    // The download's provider passes true where the player's passes false. The caller receives
    // ownership of the player, while the bar belongs to the parent.
    made.bar = new AudioPlayerBar(
        *made.player, input.durationSeconds(), [source, inputID] { return source->audioURL(inputID, true); },
        std::move(suggestedFilename), network, parent);
    return made;
}

QString AudioPlayerBar::playName() const
{
    return playing() ? tr("Pause") : tr("Spill av");
}

double AudioPlayerBar::shownPosition() const
{
    // The player's own time may move on during a drag and would pull the thumb away from the
    // pointer.
    if (m_scrubbing)
        return m_scrubValue;
    return m_player ? m_player->currentTime() : 0;
}

double AudioPlayerBar::upperBound() const
{
    // The given length serves until the media's is known: 0 and 60 give 60, then 62.4 and 60 give
    // 62.4. The floor keeps the scrubber's range from being empty.
    return std::max({m_player ? m_player->duration() : 0.0, m_durationSeconds, 0.1});
}

QString AudioPlayerBar::positionText() const
{
    return RecordingDurationFormatter::format(shownPosition());
}

QString AudioPlayerBar::lengthText() const
{
    return RecordingDurationFormatter::format(upperBound());
}

QString AudioPlayerBar::errorText() const
{
    if (m_player && m_player->loadError())
        return *m_player->loadError();
    return m_download->errorMessage();
}

void AudioPlayerBar::togglePlay()
{
    // playEnabled() also covers a player that is gone, so the pointer can be used here.
    if (playEnabled())
        m_player->requestTogglePlay();
}

void AudioPlayerBar::setShownBy(QObject* view, bool shown)
{
    if (!view)
        return;
    if (shown) {
        // A view that reports itself twice is connected only once.
        if (!m_shownBy.contains(view)) {
            m_shownBy.insert(view);
            // The view is already being torn down when this runs; its address serves as a key and
            // to disconnect.
            connect(view, &QObject::destroyed, this, [this, view] { setShownBy(view, false); });
        }
        return;
    }
    // A view that was not showing the bar must not pause audio by reporting that it is hidden.
    if (!m_shownBy.remove(view))
        return;
    // Drops the connection so that showing the same view again does not add a second one.
    disconnect(view, &QObject::destroyed, this, nullptr);
    // With two views, hiding the first leaves the audio playing and hiding the second pauses it.
    if (m_shownBy.isEmpty() && playing())
        m_player->pause();
}

void AudioPlayerBar::scrub(double seconds)
{
    m_scrubValue = seconds;
    Q_EMIT changed();
}

void AudioPlayerBar::setScrubbing(bool editing)
{
    // A repeated release must not seek again to an old m_scrubValue.
    if (m_scrubbing == editing)
        return;
    m_scrubbing = editing;
    // A press that never moves the thumb lets go where the player stands,
    // not where an earlier drag ended.
    if (editing)
        m_scrubValue = m_player ? m_player->currentTime() : 0;
    if (!editing && m_player)
        m_player->seek(m_scrubValue);
    Q_EMIT changed();
}

} // namespace orvane
