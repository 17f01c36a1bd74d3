/*
 * Keeps a window's compose model in step with the session its viewer shows. The viewer's change
 * signal drives follow(), which updates, creates or drops the model and emits composeChanged when
 * the pointer is replaced, but not when a reload merely refreshes the session.
 */
#include "SessionWindowCompose.h"

#include "Compose/SessionComposeModel.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerWindow.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"

#include <QQmlEngine>

namespace orvane {

SessionWindowCompose::SessionWindowCompose(AppViewModel& model, SessionViewerWindow& viewer)
    : QObject(&viewer),
      m_model(&model),
      m_viewer(viewer)
{
    // The signal reports later changes; the direct call below picks up a session the viewer
    // already holds.
    connect(&viewer, &SessionViewerWindow::changed, this, &SessionWindowCompose::follow);
    follow();
}

SessionWindowCompose::~SessionWindowCompose() = default;

SessionComposeModel* SessionWindowCompose::compose() const
{
    return m_compose.data();
}

QObject* SessionWindowCompose::composeObject() const
{
    return m_compose.data();
}

void SessionWindowCompose::follow()
{
    const std::optional<SessionListItem>& recording = m_viewer.recording();
    const bool composes =
        recording && recording->detailSurface(OriginPresentation::thisClientOrigin()) != SessionDetailChoice::Surface::note;
    // A reload of the same session keeps the pane and what was typed in it.
    if (composes && m_compose) {
        m_compose->setSession(*recording);
        return;
    }
    // Past this check exactly one holds: a pane is wanted and missing, or present and unwanted.
    if (!composes && !m_compose)
        return;
    if (m_compose)
        m_compose->deleteLater();
    // Cleared before composeChanged, so readers get no pointer to the model awaiting deferred
    // deletion.
    m_compose = nullptr;
    if (composes && m_model) {
        m_compose = new SessionComposeModel(*m_model, *recording, this);
        // Keeps the QML garbage collector from deleting an object whose lifetime is managed here.
        QQmlEngine::setObjectOwnership(m_compose, QQmlEngine::CppOwnership);
        m_compose->setToolbar(&m_viewer.toolbar());
        connect(m_compose, &SessionComposeModel::generated, m_model,
                [model = m_model] { model->setSessionsRevision(model->sessionsRevision() + 1); });
        connect(m_compose, &SessionComposeModel::discarded, &m_viewer, &SessionViewerWindow::closeAfterDeletion);
    }
    Q_EMIT composeChanged();
}

} // namespace orvane
