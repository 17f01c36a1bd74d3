/*
 * Switches the section between the list and an editor. The list model lives as long as its app
 * model stays set, while an editor is made anew on each move to a create or edit page. Every move
 * passes through go(), and an editor that reports it is finished leads back to the list.
 */
#include "Routines/RoutinesPaneModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"

namespace orvane {

RoutinesPaneModel::RoutinesPaneModel(QObject* parent) : QObject(parent) {}

RoutinesPaneModel::~RoutinesPaneModel() = default;

void RoutinesPaneModel::setAppModel(AppViewModel* model)
{
    if (model == m_appModel)
        return;
    m_appModel = model;
    m_list.reset(model ? new RoutineListModel(*model) : nullptr);
    // Also drops an open editor, which was built on the previous app model.
    go(Route::List, {});
    Q_EMIT appModelChanged();
}

void RoutinesPaneModel::appear()
{
    if (m_appModel)
        m_appModel->routinesStore().refresh();
}

void RoutinesPaneModel::showList()
{
    go(Route::List, {});
}

void RoutinesPaneModel::showCreate()
{
    go(Route::Create, {});
}

void RoutinesPaneModel::showEdit(const QString& routineID)
{
    go(Route::Edit, routineID);
}

void RoutinesPaneModel::go(Route route, const QString& routineID)
{
    // Deleted later, not at once: the editor's own finished() signal can lead here, and the editor
    // must outlive that call.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_route = route;
    m_routeID = routineID;
    if (route != Route::List && m_appModel) {
        std::optional<Routine> editing;
        RoutineDraft draft;
        if (route == Route::Edit) {
            for (const Routine& routine : m_appModel->routinesStore().routines()) {
                if (routine.id == routineID) {
                    editing = routine;
                    draft = RoutineDraft::fromRoutine(routine);
                    break;
                }
            }
        }
        m_editor = new RoutineEditorModel(*m_appModel, std::move(editing), std::move(draft),
                                          DeliveryRuleStore(&m_appModel->defaults(), m_appModel->environment()), this);
        connect(m_editor, &RoutineEditorModel::finished, this, &RoutinesPaneModel::showList);
    }
    // Sent last, because route, id and editor share this signal and have to agree when they are
    // read.
    Q_EMIT routeChanged();
}

} // namespace orvane
