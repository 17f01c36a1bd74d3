#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"

#include "Routines/RoutineRows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The routine list: its rows, which state it shows, pinning (at most three
// pins, kept by the organisation's pin store and copied into the model's
// pinned ids) and deleting after a confirmation.
class RoutineListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The routines pane makes the list.")
    Q_PROPERTY(orvane::RoutineRows* rows READ rows CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool canPin READ canPin NOTIFY canPinChanged)
    Q_PROPERTY(QString pendingDeleteID READ pendingDeleteID NOTIFY pendingDeleteIDChanged)

public:
    enum class Content { List, Error, Empty, Waiting };
    Q_ENUM(Content)

    explicit RoutineListModel(AppViewModel& model, QObject* parent = nullptr);

    RoutineRows* rows() { return &m_rows; }
    Content content() const;
    // Fewer than three routines are pinned.
    bool canPin() const;
    const QString& pendingDeleteID() const { return m_pendingDeleteID; }

    // The pin button: unpins a pinned routine, pins another.
    Q_INVOKABLE void togglePin(const QString& routineID);
    Q_INVOKABLE void pin(const QString& routineID);
    Q_INVOKABLE void unpin(const QString& routineID);

    Q_INVOKABLE void requestDelete(const QString& routineID);
    // Deletes the routine waiting for confirmation; a failure shows nothing
    // and leaves it listed and pinned.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void contentChanged();
    void canPinChanged();
    void pendingDeleteIDChanged();

private:
    void changePins(bool pin, const QString& routineID);
    void setPendingDeleteID(const QString& value);
    static QCoro::Task<void> deleteRoutine(QPointer<AppViewModel> model, QString routineID);

    QPointer<AppViewModel> m_model;
    RoutineRows m_rows;
    QString m_pendingDeleteID;
};

} // namespace orvane
