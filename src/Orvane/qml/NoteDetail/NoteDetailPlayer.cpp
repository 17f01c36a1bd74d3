/*
 * Keeps one player and its bar matched to the first transcribed input it is given, and pauses the
 * audio when the last view showing it goes. follow() swaps player and bar together, and
 * setShownBy() keeps the set of views.
 */
#include "NoteDetail/NoteDetailPlayer.h"

namespace orvane {

NoteDetailPlayer::~NoteDetailPlayer()
{
    for (QObject* view : std::as_const(m_shownBy))
        QObject::disconnect(view, &QObject::destroyed, &m_owner, nullptr);
    if (m_model)
        m_model->pause();
}

void NoteDetailPlayer::follow(const QList<SessionInput>& inputs, NotesStore& store, const QString& fileName,
                              QNetworkAccessManager& network)
{
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(inputs);
    const std::optional<QString> inputID = input ? std::optional(input->id) : std::nullopt;
    // Only ids are compared, so a refreshed list with the same input leaves playing audio alone.
    if (inputID == m_inputID)
        return;
    m_inputID = inputID;
    if (m_model)
        m_model->pause();
    delete m_bar;
    m_bar = nullptr;
    m_model.reset();
    if (!input || !input->isTranscribed())
        return;
    AudioPlayerBar::ForInput made = AudioPlayerBar::forInput(*input, store, fileName, network, &m_owner);
    m_model = std::move(made.player);
    m_bar = made.bar;
}

void NoteDetailPlayer::setShownBy(QObject* view, bool shown)
{
    if (!view)
        return;
    if (shown) {
        if (!m_shownBy.contains(view)) {
            m_shownBy.insert(view);
            // A view destroyed while shown would otherwise stay in the set and keep the audio from
            // pausing.
            QObject::connect(view, &QObject::destroyed, &m_owner, [this, view] { setShownBy(view, false); });
        }
        return;
    }
    // A view that was not counted as shown must not pause the audio.
    if (!m_shownBy.remove(view))
        return;
    QObject::disconnect(view, &QObject::destroyed, &m_owner, nullptr);
    if (m_shownBy.isEmpty() && m_model)
        m_model->pause();
}

} // namespace orvane
