#pragma once

#include "NoteDetail/SessionDetailToolbarModel.h"

#include <QPointer>
#include <QUuid>

#include <optional>

namespace orvane {

class NoteDetailPane;

// A session's pane on its window's toolbar: the pane claims the toolbar with
// its state and actions when it comes on screen or shows another session,
// updates it when what the toolbar shows changes, and releases it when it
// leaves. Each action holds the pane weakly.
class NoteDetailToolbarLink {
public:
    explicit NoteDetailToolbarLink(NoteDetailPane& pane) : m_pane(pane) {}
    NoteDetailToolbarLink(const NoteDetailToolbarLink&) = delete;
    NoteDetailToolbarLink& operator=(const NoteDetailToolbarLink&) = delete;

    void setToolbar(SessionDetailToolbarModel* toolbar) { m_toolbar = toolbar; }
    const QUuid& token() const { return m_token; }
    SessionDetailToolbarModel::Snapshot snapshot() const;
    void publish(bool claim);
    // Publishes again once what the toolbar shows differs from the last
    // publication.
    void follow();
    void release();

private:
    // Changes whenever the snapshot would.
    QString key() const;

    NoteDetailPane& m_pane;
    QPointer<SessionDetailToolbarModel> m_toolbar;
    QUuid m_token = QUuid::createUuid();
    std::optional<QString> m_publishedKey;
};

} // namespace orvane
