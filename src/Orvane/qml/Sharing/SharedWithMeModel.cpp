/*
 * Keeps the shared-with-me list loaded while its pane is shown, and owns the reader of the
 * selected note. appear(), refresh() and the sessions revision signal all lead to restart(), which
 * starts load() only when something has changed. Selection is held as a note ID and resolved
 * against the rows, so a reload can drop a selection whose note is gone.
 */
#include "Sharing/SharedWithMeModel.h"

#include "Sharing/SharedNoteDetailModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/SharingStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {

SharedWithMeModel::SharedWithMeModel(AppViewModel& model, QObject* parent) : QObject(parent), m_model(model), m_rows(this)
{
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, &SharedWithMeModel::restart);
}

SharedWithMeModel::~SharedWithMeModel() = default;

QString SharedWithMeModel::listState() const
{
    if (m_loadError)
        return u"error"_s;
    // An empty m_loadedKey means no load has been started since appear(), so the list counts as
    // loading, not empty.
    if (items().isEmpty())
        return m_isLoading || m_loadedKey.isEmpty() ? u"loading"_s : u"empty"_s;
    return u"content"_s;
}

void SharedWithMeModel::selectText(const QString& noteID)
{
    setSelected(noteID.isEmpty() ? std::nullopt : std::optional(noteID));
}

std::optional<SharedNoteItem> SharedWithMeModel::selectedItem() const
{
    if (!m_selectedNoteID)
        return std::nullopt;
    return m_rows.item(*m_selectedNoteID);
}

void SharedWithMeModel::setSelected(std::optional<QString> noteID)
{
    if (noteID == m_selectedNoteID)
        return;
    m_selectedNoteID = std::move(noteID);
    // Deletion waits for the event loop, since QML may still be reading the old reader;
    // selectionChanged() below moves it to the new one.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = nullptr;
    if (const std::optional<SharedNoteItem> item = selectedItem())
        m_detail = new SharedNoteDetailModel(m_model, *item, this);
    Q_EMIT selectionChanged();
}

void SharedWithMeModel::appear()
{
    m_shown = true;
    // Without this, a pane shown again with an unchanged key would not reload.
    m_loadedKey.clear();
    restart();
}

void SharedWithMeModel::disappear()
{
    m_shown = false;
    // Makes a load still in flight outdated, so its result is ignored.
    ++m_generation;
}

void SharedWithMeModel::refresh()
{
    ++m_refreshToken;
    restart();
}

void SharedWithMeModel::restart()
{
    // The key joins both reasons to reload: refresh token 2 and revision 7 give "2:7". Either
    // number moving changes it, while a repeated signal for the same pair loads nothing.
    const QString key = QString::number(m_refreshToken) + u':' + QString::number(m_model.sessionsRevision());
    if (!m_shown || key == m_loadedKey)
        return;
    m_loadedKey = key;
    ++m_generation;
    load();
}

QCoro::Task<void> SharedWithMeModel::load()
{
    const QPointer<SharedWithMeModel> self(this);
    const quint64 generation = m_generation;
    m_isLoading = true;
    Q_EMIT stateChanged();
    std::optional<QList<SharedNoteItem>> loaded;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<SharedNoteItem>> fetch = m_model.sharingStore().sharedWithMe();
        loaded = co_await std::move(fetch);
    } catch (...) {
        failure = ErrorPresentation::message(std::current_exception());
    }
    // Only the newest load's outcome stays on screen.
    if (!self || generation != self->m_generation)
        co_return;
    if (loaded) {
        m_rows.replace(*loaded);
        m_loadError.reset();
        // The selected note may no longer be in the new list; its reader is then closed.
        if (m_selectedNoteID && !m_rows.item(*m_selectedNoteID))
            setSelected(std::nullopt);
    } else if (items().isEmpty()) {
        // With rows on screen a failed reload keeps them and shows no error; the message is set
        // only when there is nothing else to show.
        m_loadError = failure;
    }
    m_isLoading = false;
    Q_EMIT stateChanged();
}

} // namespace orvane
