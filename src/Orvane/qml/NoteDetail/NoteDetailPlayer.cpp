#include "NoteDetail/NoteDetailPlayer.h"

namespace orvane {

NoteDetailPlayer::~NoteDetailPlayer()
{
    if (m_model)
        m_model->pause();
}

void NoteDetailPlayer::follow(const QList<SessionInput>& inputs, NotesStore& store, const QString& fileName,
                              QNetworkAccessManager& network)
{
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(inputs);
    const std::optional<QString> inputID = input ? std::optional(input->id) : std::nullopt;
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

} // namespace orvane
