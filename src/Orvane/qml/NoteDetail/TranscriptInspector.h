#pragma once

#include "NoteDetail/AudioPlayerBar.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/TranscriptInspectorSource.h"
#include "NoteDetail/TranscriptView.h"

#include "OrvaneClient/Transcript/TranscriptPanelState.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionPrimaryInput.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

// The transcript column of a session: the player of the recording on top
// and, under it, the transcript or the state that stands in for it. It
// decides nothing of its own: every value follows from its source (the note
// detail pane's or the compose pane's state), read again whenever the source
// changes. The transcript view it holds keeps its search and follow state
// for as long as the column is shown.
class TranscriptInspector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::NoteDetailPane* pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(orvane::TranscriptInspectorSource* source READ source WRITE setSource NOTIFY paneChanged)
    Q_PROPERTY(orvane::TranscriptView* transcript READ transcript CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY changed)
    Q_PROPERTY(orvane::AudioPlayerBar* playerBar READ playerBar NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)

public:
    // What stands under the player. FetchFailed: the transcript exists but
    // could not be fetched, so the column offers a new fetch rather than
    // waiting for ever.
    enum class Content { Loading, Transcribing, Ready, Unavailable, Failed, FetchFailed };
    Q_ENUM(Content)

    explicit TranscriptInspector(QObject* parent = nullptr);

    NoteDetailPane* pane() const { return m_pane; }
    // Shows the note detail pane's state, through a source of its own.
    void setPane(NoteDetailPane* pane);
    TranscriptInspectorSource* source() const { return m_source; }
    void setSource(TranscriptInspectorSource* source);
    TranscriptView* transcript() { return &m_transcript; }

    // The state of the panel as the source's inputs, segments and session give it.
    TranscriptPanelState state() const;
    Content content() const;
    // Present only when the recording can be played.
    AudioPlayerBar* playerBar() const;
    // The failed and empty states' words; the loading states' label.
    QString title() const;
    QString message() const;
    // "Prøv igjen" when the state offers a retry; empty otherwise.
    QString retryLabel() const;

    // The input whose transcription "Prøv igjen" asks for again: the first
    // failed input, when it (or, not saying, the session's primary input)
    // can be retried.
    static std::optional<QString> retryableInput(const std::optional<SessionInput>& failed,
                                                 const std::optional<SessionPrimaryInput>& primary);

    Q_INVOKABLE void retry();
    QCoro::Task<void> retryTranscription(QString inputID);

Q_SIGNALS:
    void paneChanged();
    void changed();

private:
    void follow();

    QPointer<NoteDetailPane> m_pane;
    QPointer<TranscriptInspectorSource> m_source;
    // The source made for a pane; none when the source came from outside.
    std::unique_ptr<TranscriptInspectorSource> m_paneSource;
    TranscriptView m_transcript;
    QMetaObject::Connection m_sourceConnection;
};

} // namespace orvane
