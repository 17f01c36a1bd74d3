#pragma once

#include "NotesList/SessionRows.h"

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

class AppViewModel;
class NotesListLoader;

// Deleting a session from the notes list: asks first, then takes the row
// away at once and deletes on the back-end, or discards the recording when
// the session is the one being recorded.
//
// The model, the rows and the loader must outlive it. Main thread only.
class NotesListDeletion : public QObject {
    Q_OBJECT

public:
    static const QString title;

    NotesListDeletion(AppViewModel& model, const SessionRowsModel& rows, NotesListLoader& loader, QObject* parent = nullptr);

    bool confirming() const { return m_pending.has_value(); }
    // The confirmation's words: the notes that go with the session.
    QString message() const;

    void request(const QString& sessionID);
    void confirm();
    void cancel();
    QCoro::Task<void> deleteSession(QString sessionID);

Q_SIGNALS:
    void pendingChanged();

private:
    void log(const QString& line) const;

    AppViewModel& m_model;
    const SessionRowsModel& m_rows;
    NotesListLoader& m_loader;
    std::optional<SessionListItem> m_pending;
};

} // namespace orvane
