/*
 * Turns the routines store's load state into the page state the list shows, and carries out
 * pinning and deleting for it. Store and pin changes come back out as this object's own signals,
 * so the page reads content and canPin again. Deleting takes two calls: a request only records the
 * id, and the confirmation takes that id, clears it and starts a coroutine that deletes the
 * routine before dropping its pin.
 */
#include "Routines/RoutineListModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"

namespace orvane {

RoutineListModel::RoutineListModel(AppViewModel& model, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_rows(model, RoutineRows::Which::all)
{
    RoutinesStore& store = model.routinesStore();
    for (const auto signal :
         {&RoutinesStore::routinesChanged, &RoutinesStore::hasEverLoadedChanged, &RoutinesStore::errorMessageChanged})
        connect(&store, signal, this, &RoutineListModel::contentChanged);
    connect(&model, &AppViewModel::pinnedRoutineIDsChanged, this, &RoutineListModel::canPinChanged);
}

RoutineListModel::Content RoutineListModel::content() const
{
    if (!m_model)
        return Content::Waiting;
    switch (m_model->routinesStore().loadState().presentation().kind) {
    case ListLoadPresentation::Kind::content:
        return Content::List;
    case ListLoadPresentation::Kind::error:
        return Content::Error;
    case ListLoadPresentation::Kind::empty:
        return Content::Empty;
    case ListLoadPresentation::Kind::skeleton:
        break;
    }
    // The skeleton case ends up here as well, so the page cannot tell it from an app model that is
    // gone.
    return Content::Waiting;
}

bool RoutineListModel::canPin() const
{
    return m_model && m_model->pinnedRoutineIDs().size() < PinnedRoutinesStore::maxPinned;
}

void RoutineListModel::changePins(bool pin, const QString& routineID)
{
    if (!m_model || !m_model->pinnedRoutinesStore())
        return;
    PinnedRoutinesStore& pins = *m_model->pinnedRoutinesStore();
    if (pin)
        pins.pin(routineID);
    else
        pins.unpin(routineID);
    // canPin() and togglePin() read the app model's ids, not the pin store. Without this copy they
    // would go on answering from the old pins.
    m_model->setPinnedRoutineIDs(pins.pinnedIDs());
}

void RoutineListModel::togglePin(const QString& routineID)
{
    if (m_model)
        changePins(!m_model->pinnedRoutineIDs().contains(routineID), routineID);
}

void RoutineListModel::pin(const QString& routineID)
{
    changePins(true, routineID);
}

void RoutineListModel::unpin(const QString& routineID)
{
    changePins(false, routineID);
}

void RoutineListModel::requestDelete(const QString& routineID)
{
    setPendingDeleteID(routineID);
}

void RoutineListModel::confirmDelete()
{
    if (m_pendingDeleteID.isEmpty())
        return;
    // Copied first, because the next line empties the member. Clearing before the delete starts
    // also means a second confirmation finds no id and does nothing.
    const QString id = m_pendingDeleteID;
    setPendingDeleteID({});
    deleteRoutine(m_model, id);
}

// Static, with its arguments by value, so the coroutine owns all it needs and can finish after the
// list model is destroyed.
QCoro::Task<void> RoutineListModel::deleteRoutine(QPointer<AppViewModel> model, QString routineID)
{
    if (!model)
        co_return;
    try {
        co_await model->routinesStore().deleteRoutine(routineID);
    } catch (...) {
        // The routine stays listed and pinned; the list says nothing.
        co_return;
    }
    // The app model may have gone away during the wait, so it is tested again.
    if (model && model->pinnedRoutinesStore()) {
        model->pinnedRoutinesStore()->unpin(routineID);
        model->setPinnedRoutineIDs(model->pinnedRoutinesStore()->pinnedIDs());
    }
}

void RoutineListModel::cancelDelete()
{
    setPendingDeleteID({});
}

void RoutineListModel::retry()
{
    if (m_model)
        m_model->routinesStore().retry();
}

void RoutineListModel::setPendingDeleteID(const QString& value)
{
    if (value == m_pendingDeleteID)
        return;
    m_pendingDeleteID = value;
    Q_EMIT pendingDeleteIDChanged();
}

} // namespace orvane
