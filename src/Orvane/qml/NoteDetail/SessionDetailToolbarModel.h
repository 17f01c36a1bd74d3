#pragma once

#include "OrvaneClient/Wire/NoteStatus.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// What a window's session toolbar shows and runs, shared by the toolbar and
// the detail pane that fills the window. The pane that claimed it last owns
// it: a pane on its way out can neither overwrite nor clear what its
// successor published.
//
// The toolbar's view reads what it shows from the properties below, each a
// rule over the snapshot, and runs the owner's actions through the
// invokables.
class SessionDetailToolbarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each window that shows a session makes one.")
    Q_PROPERTY(bool showsNoteControls READ showsNoteControls NOTIFY snapshotChanged)
    Q_PROPERTY(bool showsTranscriptToggle READ showsTranscriptToggle NOTIFY snapshotChanged)
    Q_PROPERTY(bool transcriptIsActive READ transcriptIsActive NOTIFY snapshotChanged)
    Q_PROPERTY(QString transcriptSymbol READ transcriptSymbol NOTIFY snapshotChanged)
    Q_PROPERTY(QString transcriptHelp READ transcriptHelp NOTIFY snapshotChanged)
    Q_PROPERTY(bool sourcesIsActive READ sourcesIsActive NOTIFY snapshotChanged)
    Q_PROPERTY(QString sourcesSymbol READ sourcesSymbol NOTIFY snapshotChanged)
    Q_PROPERTY(QString sourcesHelp READ sourcesHelp NOTIFY snapshotChanged)
    Q_PROPERTY(QString selectedNoteID READ selectedNoteIDText NOTIFY snapshotChanged)
    Q_PROPERTY(bool shareEnabled READ shareEnabled NOTIFY snapshotChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY snapshotChanged)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY snapshotChanged)
    Q_PROPERTY(bool statusMenuEnabled READ statusMenuEnabled NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices NOTIFY snapshotChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY snapshotChanged)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY snapshotChanged)
    Q_PROPERTY(bool copyEnabled READ copyEnabled NOTIFY snapshotChanged)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY snapshotChanged)
    Q_PROPERTY(bool showsDeleteNote READ showsDeleteNote NOTIFY snapshotChanged)
    Q_PROPERTY(bool deleteNoteEnabled READ deleteNoteEnabled NOTIFY snapshotChanged)

public:
    enum class Kind { hidden, compose, note };

    struct Snapshot {
        Kind kind = Kind::hidden;
        bool transcriptIsActive = false;
        bool transcriptIsAvailable = true;
        bool sourcesIsActive = false;
        std::optional<QString> selectedNoteID;
        std::optional<NoteStatus> noteStatus;
        bool noteIsReady = false;
        int noteCount = 0;
        bool noteWasCopied = false;
        bool isExportingPDF = false;

        bool operator==(const Snapshot&) const = default;
    };

    // Every action does nothing until an owner replaces it.
    struct Actions {
        std::function<void()> toggleTranscript = [] {};
        std::function<void()> toggleSources = [] {};
        std::function<void(const NoteStatus&)> setStatus = [](const NoteStatus&) {};
        std::function<void()> addNote = [] {};
        std::function<void()> copyNote = [] {};
        std::function<void()> exportPDF = [] {};
        std::function<void()> exportMarkdown = [] {};
        std::function<void()> deleteNote = [] {};
        std::function<void()> deleteSession = [] {};
    };

    using QObject::QObject;

    const Snapshot& snapshot() const { return m_snapshot; }
    // Observers hear of a snapshot only when a field differs.
    void setSnapshot(const Snapshot& snapshot);
    const std::optional<QUuid>& ownerToken() const { return m_ownerToken; }
    void setOwnerToken(std::optional<QUuid> token) { m_ownerToken = std::move(token); }
    // A copy: an action may make its pane publish new ones while it runs.
    Actions actions() const { return m_actions; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    // Makes the caller the owner, whoever owned it before.
    void claim(const QUuid& token, const Snapshot& snapshot, Actions actions);
    // Takes effect only while token owns the model.
    void update(const QUuid& token, const Snapshot& snapshot, Actions actions);
    void release(const QUuid& token);

    // What the toolbar shows.
    bool showsNoteControls() const { return m_snapshot.kind == Kind::note; }
    // The note kind always has the toggle; the compose kind only with a
    // transcript to show.
    bool showsTranscriptToggle() const;
    bool transcriptIsActive() const { return m_snapshot.transcriptIsActive; }
    QString transcriptSymbol() const;
    QString transcriptHelp() const;
    bool sourcesIsActive() const { return m_snapshot.sourcesIsActive; }
    QString sourcesSymbol() const;
    QString sourcesHelp() const;
    QString selectedNoteIDText() const { return m_snapshot.selectedNoteID.value_or(QString()); }
    bool shareEnabled() const { return m_snapshot.selectedNoteID.has_value(); }
    QString statusLabel() const;
    QString statusSymbol() const;
    // Only a settled status may be changed by hand.
    bool statusMenuEnabled() const;
    // Of each status the user may choose, in menu order: { raw, label,
    // symbol }; the current one carries "checkmark" as its symbol.
    QVariantList statusChoices() const;
    QString copyLabel() const;
    QString copySymbol() const;
    bool copyEnabled() const { return m_snapshot.noteIsReady; }
    bool exportEnabled() const { return m_snapshot.noteIsReady && !m_snapshot.isExportingPDF; }
    bool showsDeleteNote() const { return m_snapshot.noteCount >= 2; }
    bool deleteNoteEnabled() const { return m_snapshot.selectedNoteID.has_value(); }

    // The owner's actions, for the toolbar's controls.
    Q_INVOKABLE void toggleTranscript() { actions().toggleTranscript(); }
    Q_INVOKABLE void toggleSources() { actions().toggleSources(); }
    // raw is a status's wire word.
    Q_INVOKABLE void setStatus(const QString& raw);
    Q_INVOKABLE void addNote() { actions().addNote(); }
    Q_INVOKABLE void copyNote() { actions().copyNote(); }
    Q_INVOKABLE void exportPDF() { actions().exportPDF(); }
    Q_INVOKABLE void exportMarkdown() { actions().exportMarkdown(); }
    Q_INVOKABLE void deleteNote() { actions().deleteNote(); }
    Q_INVOKABLE void deleteSession() { actions().deleteSession(); }

Q_SIGNALS:
    void snapshotChanged();

private:
    Snapshot m_snapshot;
    std::optional<QUuid> m_ownerToken;
    Actions m_actions;
};

} // namespace orvane
