#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"

#include "Routines/RoutineRows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

// "Flere rutiner" of the tray panel: every routine that is not pinned, by
// name; choosing one starts a recording with it applied.
class RoutineMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(orvane::RoutineRows* routines READ routines NOTIFY appModelChanged)

public:
    explicit RoutineMenuModel(QObject* parent = nullptr);
    ~RoutineMenuModel() override;

    AppViewModel* appModel() const { return m_appModel; }
    void setAppModel(AppViewModel* model);
    RoutineRows* routines() const { return m_rows.get(); }

    // The outcome is the model's to show, not the menu's.
    Q_INVOKABLE void start(const QString& routineID);

Q_SIGNALS:
    void appModelChanged();

private:
    static QCoro::Task<void> startRoutine(QPointer<AppViewModel> model, QString routineID);

    QPointer<AppViewModel> m_appModel;
    std::unique_ptr<RoutineRows> m_rows;
};

} // namespace orvane
