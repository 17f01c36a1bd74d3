#pragma once

#include "OrvaneClient/Wire/NoteStatus.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orvane {

// What a window's session toolbar shows and runs, shared by the toolbar and
// the detail pane that fills the window. The pane that claimed it last owns
// it: a pane on its way out can neither overwrite nor clear what its
// successor published.
class SessionDetailToolbarModel : public QObject {
    Q_OBJECT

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

    // Takes effect only while token owns the model.
    void update(const QUuid& token, const Snapshot& snapshot, Actions actions);
    void release(const QUuid& token);

Q_SIGNALS:
    void snapshotChanged();

private:
    Snapshot m_snapshot;
    std::optional<QUuid> m_ownerToken;
    Actions m_actions;
};

} // namespace orvane
