#pragma once

#include "NoteDetail/CitedNoteDocument.h"
#include "NoteDetail/NoteContentState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NoteDetailPane;

// The note area of a session's pane: the document, or the note's state
// with its one button (reload, generate again, transcribe again).
class NoteDetailContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a note detail pane")
    Q_PROPERTY(BodyKind bodyKind READ bodyKind NOTIFY changed)
    Q_PROPERTY(QString bodyTitle READ bodyTitle NOTIFY changed)
    Q_PROPERTY(QString bodyMessage READ bodyMessage NOTIFY changed)
    Q_PROPERTY(QString bodyAction READ bodyAction NOTIFY changed)
    Q_PROPERTY(QString bodyIcon READ bodyIcon NOTIFY changed)
    Q_PROPERTY(int bodyTint READ bodyTint NOTIFY changed)
    Q_PROPERTY(QString noteIdentity READ noteIdentity NOTIFY changed)
    Q_PROPERTY(orvane::CitedNoteDocument* document READ document CONSTANT)

public:
    // What the note area shows: the document, or the note's state. QML
    // reaches enumerators only when they start with a capital.
    enum class BodyKind {
        Document,
        Loading,
        LoadFailed,
        Generating,
        Queued,
        QueuedRetry,
        NoteFailed,
        FailedSource,
        SessionState,
        RecordingNow,
        StateMissing,
        // No note selected: the session has none yet.
        NoNote
    };
    Q_ENUM(BodyKind)

    explicit NoteDetailContent(NoteDetailPane& pane);

    BodyKind bodyKind() const;
    QString bodyTitle() const;
    QString bodyMessage() const;
    QString bodyAction() const;
    QString bodyIcon() const;
    // NoteContentState::Tint as a number.
    int bodyTint() const { return static_cast<int>(contentState().tint); }
    // The loaded note's id: a waiting view starts afresh for another note.
    QString noteIdentity() const;
    CitedNoteDocument* document() const { return m_document; }
    NoteContentState contentState() const;
    std::optional<SessionInput> failedSourceInput() const;
    // The first input whose transcription failed, whatever the session's
    // state says (the transcript column offers its retry).
    std::optional<SessionInput> failedInput() const;

    // The note area's button, whichever it is.
    Q_INVOKABLE void triggerBodyAction();
    Q_INVOKABLE void retryGeneration();
    Q_INVOKABLE void retryNote();
    void retryTranscription(const QString& inputID);

    // For the pane: the document follows the note it shows.
    void followNote();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> regenerate(QString noteID);
    QCoro::Task<void> retranscribe(QString inputID);

    NoteDetailPane& m_pane;
    CitedNoteDocument* m_document;
};

} // namespace orvane
