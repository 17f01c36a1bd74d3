#pragma once

#include "NotesList/SessionRows.h"

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

class AppViewModel;

// The notes list's selected session: told to the application model as the
// selected note session, remembered per folder and filter, and moved to the
// session the application asks the list to show once the rows hold it.
//
// The model and the rows must outlive it. Main thread only.
class NotesListSelection : public QObject {
    Q_OBJECT

public:
    NotesListSelection(AppViewModel& model, const SessionRowsModel& rows, QObject* parent = nullptr);

    const std::optional<QString>& sessionID() const { return m_sessionID; }
    // None while the rows do not hold the selected session.
    std::optional<SessionListItem> session() const;
    bool hasSession() const { return session().has_value(); }
    void select(std::optional<QString> sessionID);

    // The folder and filter whose rows the list holds, under which a
    // selection is remembered; none before the first load.
    const std::optional<QString>& scopeKey() const { return m_scopeKey; }
    void enterScope(const QString& key) { m_scopeKey = key; }
    // The selection last made under that key; empty when none was.
    QString remembered(const QString& key) const { return m_remembered.value(key); }

    // The rows were replaced: the selected session may have come or gone.
    void rowsReplaced(bool hadSession);

    // Selects the session the application asked the list to show. A session
    // not among the rows asks for one reload, and is given up when that one
    // brings it neither.
    void focusPendingSession();

    bool showsSharePanel() const { return m_showsSharePanel; }
    void setShowsSharePanel(bool value);

Q_SIGNALS:
    void sessionIDChanged();
    void showsSharePanelChanged();

private:
    AppViewModel& m_model;
    const SessionRowsModel& m_rows;
    std::optional<QString> m_sessionID;
    std::optional<QString> m_scopeKey;
    QHash<QString, QString> m_remembered;
    std::optional<QString> m_focusRetryTarget;
    bool m_showsSharePanel = false;
};

} // namespace orvane
