#pragma once

#include "NoteDetail/ExportFileChooser.h"

#include "OrvaneClient/Wire/NoteContent.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NoteDetailPane;

// What the user does to a session's note and to the session from its pane
// and its window's toolbar: copy, export, finalize the recording, set the
// note's status, and delete after a confirmation.
class NoteDetailActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a note detail pane")
    Q_PROPERTY(bool showsFinalizeRow READ showsFinalizeRow NOTIFY changed)
    Q_PROPERTY(bool finalizingInput READ finalizingInput NOTIFY changed)
    Q_PROPERTY(QString finalizationError READ finalizationErrorText NOTIFY changed)
    Q_PROPERTY(QString exportError READ exportErrorText NOTIFY changed)
    Q_PROPERTY(QString discardError READ discardErrorText NOTIFY changed)
    Q_PROPERTY(bool noteCopied READ noteCopied NOTIFY changed)
    Q_PROPERTY(bool pendingDeleteNote READ pendingDeleteNote NOTIFY changed)
    Q_PROPERTY(bool pendingDeleteWholeSession READ pendingDeleteWholeSession NOTIFY changed)
    Q_PROPERTY(QString deleteNoteMessage READ deleteNoteMessage NOTIFY changed)
    Q_PROPERTY(QString deleteDocumentMessage READ deleteDocumentMessage NOTIFY changed)
    Q_PROPERTY(bool exportingPDF READ exportingPDF NOTIFY changed)
    Q_PROPERTY(orvane::ExportFileChooser* exportFileChooser READ exportFileChooser CONSTANT)

public:
    explicit NoteDetailActions(NoteDetailPane& pane);

    bool showsFinalizeRow() const;
    bool finalizingInput() const { return m_finalizingInput; }
    const std::optional<QString>& finalizationError() const { return m_finalizationError; }
    QString finalizationErrorText() const { return m_finalizationError.value_or(QString()); }
    QString exportErrorText() const { return m_exportError.value_or(QString()); }
    // Why discarding this session's recording did not happen; the pane
    // stays and says so.
    QString discardErrorText() const { return m_discardError.value_or(QString()); }
    bool noteCopied() const { return m_noteCopied; }
    bool pendingDeleteNote() const { return m_pendingDeleteNote; }
    bool pendingDeleteWholeSession() const { return m_pendingDeleteWholeSession; }
    // The confirmations' messages: the other notes that stay, the notes that go.
    QString deleteNoteMessage() const;
    QString deleteDocumentMessage() const;
    bool exportingPDF() const { return m_exportingPDF; }
    ExportFileChooser* exportFileChooser() const { return m_exportFileChooser; }
    static QString pdfExportFailedText();
    static QString markdownExportFailedText();

    Q_INVOKABLE void copyNote();
    Q_INVOKABLE void finalizeRecording();
    Q_INVOKABLE void startPDFExport();
    Q_INVOKABLE void startMarkdownExport();
    Q_INVOKABLE void requestDeleteNote() { setFlag(m_pendingDeleteNote, true); }
    Q_INVOKABLE void requestDeleteDocument() { setFlag(m_pendingDeleteWholeSession, true); }
    // "Slett" of the two confirmations; "Avbryt" is cancelDeletion.
    Q_INVOKABLE void confirmDeleteNote();
    Q_INVOKABLE void confirmDeleteDocument();
    Q_INVOKABLE void cancelDeletion();
    void setNoteStatus(const NoteStatus& status);

    // Awaitable forms of the actions, for tests and callers that wait.
    QCoro::Task<void> exportPDF();
    QCoro::Task<void> exportMarkdown();
    QCoro::Task<void> finalize();
    QCoro::Task<void> statusChange(QString noteID, NoteStatus status);
    QCoro::Task<void> deleteNote(QString noteID, std::optional<QString> next);
    QCoro::Task<void> deleteDocument();

    // For the pane: a session loaded afresh forgets the last export's failure.
    void clearExportError() { m_exportError.reset(); }

Q_SIGNALS:
    void changed();

private:
    void setFlag(bool& flag, bool value);
    QCoro::Task<void> clearCopiedFlag();
    QCoro::Task<std::optional<QUrl>> chooseExportFile(QString fileName, QString message);
    // Ends the recording on the server, or through this application's
    // coordinator when it is its own; the failure's text, none when done.
    QCoro::Task<std::optional<QString>> finalizeInput(QString inputID);

    NoteDetailPane& m_pane;
    bool m_noteCopied = false;
    std::optional<QString> m_exportError;
    bool m_exportingPDF = false;
    ExportFileChooser* m_exportFileChooser;
    std::optional<QString> m_discardError;
    bool m_finalizingInput = false;
    std::optional<QString> m_finalizationError;
    bool m_pendingDeleteNote = false;
    bool m_pendingDeleteWholeSession = false;
};

} // namespace orvane
