#pragma once

#include "NoteDetail/AudioPlayerBar.h"

#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneClient/Wire/SessionInput.h"

#include <QSet>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class NotesStore;

// The player of a session's pane: the audio of the session's first
// transcribed input, made anew when that input changes. It is the pane's,
// not its bar's: the bar may come and go with the transcript column while
// the audio plays on. Once no view shows the pane (its window closed, its
// window on another page) the audio pauses.
class NoteDetailPlayer {
public:
    // The bar is a child of the owner.
    explicit NoteDetailPlayer(QObject& owner) : m_owner(owner) {}
    ~NoteDetailPlayer();
    NoteDetailPlayer(const NoteDetailPlayer&) = delete;
    NoteDetailPlayer& operator=(const NoteDetailPlayer&) = delete;

    AudioPlayerModel* model() const { return m_model.get(); }
    AudioPlayerBar* bar() const { return m_bar; }

    void follow(const QList<SessionInput>& inputs, NotesStore& store, const QString& fileName,
                QNetworkAccessManager& network);
    // A view tells whether it shows the pane on screen.
    void setShownBy(QObject* view, bool shown);

private:
    QObject& m_owner;
    std::unique_ptr<AudioPlayerModel> m_model;
    AudioPlayerBar* m_bar = nullptr;
    std::optional<QString> m_inputID;
    QSet<QObject*> m_shownBy;
};

} // namespace orvane
