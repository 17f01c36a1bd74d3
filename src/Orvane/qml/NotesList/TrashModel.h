/*
 * Declares the list model behind the trash view and the three roles its rows offer. Rows live in
 * one TrashRowsModel, and the load state, the paging and the error texts are derived from it and a
 * few optional members. The view calls appear and disappear as it is shown and hidden, and reports
 * its last visible row to drive paging. Optionals become empty strings at the property boundary,
 * so QML sees "no value" as "".
 */
#pragma once

#include "NotesList/SessionDisplayTitle.h"

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace orvane {

class AppViewModel;

// Tells StoreListModel how to identify a row and what to show of it. The key is the session's ID,
// so it must be unique within the list.
struct TrashRows {
    static QString key(const SessionListItem& session) { return session.id; }

    // A session without a short date text gives an empty string for "dateText", so the delegate
    // gets a string in either case.
    static constexpr std::array roles{
        StoreListRole<SessionListItem>{"sessionID", [](const SessionListItem& s) { return QVariant(s.id); }},
        StoreListRole<SessionListItem>{"title", [](const SessionListItem& s) { return QVariant(sessionDisplayTitle(s)); }},
        StoreListRole<SessionListItem>{
            "dateText", [](const SessionListItem& s) { return QVariant(sessionShortDateText(s.createdAt).value_or(QString())); }},
    };
};

using TrashRowsModel = StoreListModel<SessionListItem, TrashRows>;

// The trash section: the deleted sessions the back-end still holds, newest
// first, paged, each one restorable. Loads once each time it is shown and
// again whenever the sessions revision moves.
//
// Made by the application with its model, which must outlive it. Main
// thread only.
class TrashModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands the trash its model.")
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString selectedSessionID READ selectedSessionIDText WRITE selectText NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(QString listState READ listState NOTIFY loadStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY loadStateChanged)
    Q_PROPERTY(bool showsRefreshBanner READ showsRefreshBanner NOTIFY loadStateChanged)
    Q_PROPERTY(QString restoreError READ restoreErrorText NOTIFY restoreChanged)
    Q_PROPERTY(QString busyID READ busyIDText NOTIFY restoreChanged)
    Q_PROPERTY(QString residencyMessage READ residencyMessage CONSTANT)

public:
    // The size loadMore asks for, with the number of rows held as offset: 200 rows held means
    // offset 200 and up to 100 more.
    static constexpr qint64 pageSize = 100;

    explicit TrashModel(AppViewModel& model, QObject* parent = nullptr);
    ~TrashModel() override;

    QAbstractItemModel* rows() { return &m_rows; }
    const QList<SessionListItem>& sessions() const { return m_rows.items(); }
    static SessionScope scope();
    // Built anew on each call from the row count, m_hasLoaded and the failure message, so a change
    // to one of them must be followed by loadStateChanged.
    ListLoadState loadState() const { return {qint64(sessions().size()), m_hasLoaded, m_refreshFailedMessage}; }
    QString listState() const;
    QString errorMessageText() const { return m_refreshFailedMessage.value_or(QString()); }
    // True only when a refresh failed with rows still on screen; with an empty list the failure
    // shows through listState and errorMessage alone.
    bool showsRefreshBanner() const { return !sessions().isEmpty() && m_refreshFailedMessage.has_value(); }
    QString restoreErrorText() const { return m_restoreError.value_or(QString()); }
    QString busyIDText() const { return m_busyID.value_or(QString()); }
    static QString residencyMessage();
    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    QString selectedSessionIDText() const { return m_selectedSessionID.value_or(QString()); }
    // An empty string clears the selection, matching what selectedSessionIDText gives for none.
    void selectText(const QString& sessionID);
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    qint64 total() const { return m_total; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    QCoro::Task<void> refresh();
    // Does nothing while a page is on its way, when no more rows are expected or when the list is
    // empty: the first rows come from refresh.
    QCoro::Task<void> loadMore();
    // The list's last row in view, reported as the list scrolls, resizes or grows.
    Q_INVOKABLE void showRowsThrough(int lastVisibleIndex);
    Q_INVOKABLE void restore(const QString& sessionID);
    QCoro::Task<void> restoreSession(QString sessionID);

Q_SIGNALS:
    void selectedSessionIDChanged();
    void loadStateChanged();
    void restoreChanged();

private:
    void restartRefresh();
    void setSelected(std::optional<QString> value);
    void setRefreshFailedMessage(std::optional<QString> value);
    // Sets both values with one restoreChanged, so a view never sees a new busy ID beside an
    // outdated error.
    void setRestore(std::optional<QString> busyID, std::optional<QString> error);

    AppViewModel& m_model;
    TrashRowsModel m_rows;
    std::optional<QString> m_selectedSessionID;
    // Set by the first successful refresh and not reset on hiding, so an empty list can be told
    // from one not loaded yet.
    bool m_hasLoaded = false;
    std::optional<QString> m_refreshFailedMessage;
    std::optional<QString> m_restoreError;
    std::optional<QString> m_busyID;
    // The back-end's count from the latest applied page, which can exceed the rows held. A restore
    // leaves it unchanged until the next fetch is applied.
    qint64 m_total = 0;
    bool m_hasMore = false;
    bool m_isLoadingMore = false;
    // Remembered so loadMore can repeat the paging question after a page arrives, without waiting
    // for another scroll; -1 until the view reports a row.
    int m_lastVisibleRow = -1;
    bool m_shown = false;
    // The revision the latest refresh was started for, whether or not it succeeded; -1 forces the
    // next one.
    int m_refreshedRevision = -1;
    // Moves with every new key: a refresh of an older key applies nothing.
    quint64 m_generation = 0;
};

} // namespace orvane
