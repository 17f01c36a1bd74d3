#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"

#include "Routines/RoutineEditorModel.h"
#include "Routines/RoutineListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

// The "Rutiner" section: which page it shows (the list, a new routine, or
// the routine with an id) and the models of those pages. Loads the
// routines each time it comes on screen.
class RoutinesPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    Q_PROPERTY(QString routeID READ routeID NOTIFY routeChanged)
    Q_PROPERTY(orvane::RoutineListModel* list READ list NOTIFY appModelChanged)
    Q_PROPERTY(orvane::RoutineEditorModel* editor READ editor NOTIFY routeChanged)

public:
    enum class Route { Edit, List, Create };
    Q_ENUM(Route)

    explicit RoutinesPaneModel(QObject* parent = nullptr);
    ~RoutinesPaneModel() override;

    AppViewModel* appModel() const { return m_appModel; }
    void setAppModel(AppViewModel* model);
    Route route() const { return m_route; }
    const QString& routeID() const { return m_routeID; }
    RoutineListModel* list() const { return m_list.get(); }
    RoutineEditorModel* editor() const { return m_editor; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void showList();
    Q_INVOKABLE void showCreate();
    Q_INVOKABLE void showEdit(const QString& routineID);

Q_SIGNALS:
    void appModelChanged();
    void routeChanged();

private:
    void go(Route route, const QString& routineID);

    QPointer<AppViewModel> m_appModel;
    Route m_route = Route::List;
    QString m_routeID;
    std::unique_ptr<RoutineListModel> m_list;
    QPointer<RoutineEditorModel> m_editor;
};

} // namespace orvane
