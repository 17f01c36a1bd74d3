/*
 * Supplies the menu with unpinned rows for the app model it is given, and starts a recording
 * through a coroutine that holds that model weakly.
 */
#include "Routines/RoutineMenuModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"

namespace orvane {

RoutineMenuModel::RoutineMenuModel(QObject* parent) : QObject(parent) {}

RoutineMenuModel::~RoutineMenuModel() = default;

void RoutineMenuModel::setAppModel(AppViewModel* model)
{
    if (model == m_appModel)
        return;
    m_appModel = model;
    // Replaced before the signal, which announces both the app model and its rows.
    m_rows.reset(model ? new RoutineRows(*model, RoutineRows::Which::unpinned) : nullptr);
    Q_EMIT appModelChanged();
}

void RoutineMenuModel::start(const QString& routineID)
{
    startRoutine(m_appModel, routineID);
}

QCoro::Task<void> RoutineMenuModel::startRoutine(QPointer<AppViewModel> model, QString routineID)
{
    if (model)
        co_await model->startRecording(routineID);
}

} // namespace orvane
