#pragma once

#include "OrvaneClient/Sharing/NoteShare.h"
#include "OrvaneClient/Sharing/ShareTarget.h"
#include "OrvaneClient/Sharing/SharesPresentation.h"
#include "OrvaneClient/Sharing/SharingPolicy.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

class AppViewModel;

// The sharing popover of one note: who may read it (people and groups, the
// whole organisation, a public link), with what permission
// and for how long. Every change is followed by reading the share list back
// from the back-end; every successful change moves the sessions revision,
// which makes the panel (and the lists) read again.
//
// Each panel that is built gets one of its own (forPanel), which lives as
// long as the panel: nothing is carried from one showing to the next. The
// panel says when it comes on screen and when it leaves; only in between
// does the model follow the sessions revision.
//
// Made by the application with its model, which must outlive it. Main
// thread only.
class SharePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands the share panel its model.")
    Q_PROPERTY(QString noteID READ noteID WRITE setNoteID NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(QVariantList offeredTargets READ offeredTargets NOTIFY searchChanged)
    Q_PROPERTY(QVariantList people READ people NOTIFY changed)
    Q_PROPERTY(bool canShareInternally READ canShareInternally NOTIFY changed)
    Q_PROPERTY(bool showsOrgSection READ showsOrgSection NOTIFY changed)
    Q_PROPERTY(bool orgShared READ orgShared NOTIFY changed)
    Q_PROPERTY(bool orgSwitchEnabled READ orgSwitchEnabled NOTIFY changed)
    Q_PROPERTY(QString orgShareID READ orgShareID NOTIFY changed)
    Q_PROPERTY(int orgPermission READ orgPermission NOTIFY changed)
    Q_PROPERTY(bool showsPublicSwitch READ showsPublicSwitch NOTIFY changed)
    Q_PROPERTY(bool showsLinkRow READ showsLinkRow NOTIFY changed)
    Q_PROPERTY(bool publicShared READ publicShared NOTIFY changed)
    Q_PROPERTY(QString publicSubtitle READ publicSubtitle NOTIFY changed)
    Q_PROPERTY(bool showsExpiryRow READ showsExpiryRow NOTIFY changed)
    Q_PROPERTY(int expiryIndex READ expiryIndex NOTIFY changed)
    Q_PROPERTY(QString expiryLabel READ expiryLabel NOTIFY changed)
    Q_PROPERTY(QString publicLink READ publicLinkText NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(QStringList permissionLabels READ permissionLabels CONSTANT)
    Q_PROPERTY(QStringList expiryLabels READ expiryLabels CONSTANT)

public:
    static const QString changeFailedMessage;
    using Now = std::function<QDateTime()>;

    // `now` dates the expiry; none: the system clock.
    SharePanelModel(AppViewModel& model, QString noteID, Now now = {}, QObject* parent = nullptr);
    // The model of one built panel, made with it on first asking and gone
    // with it; asked again, it turns to `noteID`.
    static SharePanelModel* forPanel(AppViewModel& model, QObject* panel, const QString& noteID);

    const QString& noteID() const { return m_noteID; }
    // A new note is read at once while shown, else at the next showing.
    void setNoteID(const QString& noteID);
    bool shown() const { return m_showings > 0; }
    bool loaded() const { return m_loaded; }
    bool loadFailed() const { return m_loadFailed; }
    bool busy() const { return m_busy; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const QList<NoteShare>& shares() const { return m_shares; }
    const std::optional<SharingPolicy>& policy() const { return m_policy; }
    SharesPresentation::PanelState panelState() const;
    QList<ShareTarget> pickableTargets() const;
    QVariantList offeredTargets() const;
    QVariantList people() const;
    bool canShareInternally() const { return panelState().canShareInternally; }
    bool showsOrgSection() const;
    bool orgShared() const { return panelState().hasOrgShare(); }
    // Internal sharing turned off still lets an existing share be turned off.
    bool orgSwitchEnabled() const;
    QString orgShareID() const { return panelState().orgShareID.value_or(QString()); }
    int orgPermission() const;
    // The public link's switch, expiry and link rows: only while public
    // links are allowed; otherwise the section only says they are not.
    bool showsPublicSwitch() const { return panelState().canCreatePublicLink; }
    bool publicShared() const { return panelState().publicShareID.has_value(); }
    QString publicSubtitle() const;
    bool showsExpiryRow() const { return showsPublicSwitch() && publicShared(); }
    bool showsLinkRow() const { return showsPublicSwitch() && panelState().publicLink.has_value(); }
    int expiryIndex() const;
    QString expiryLabel() const;
    QString publicLinkText() const;
    bool copied() const { return m_copied; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    static QStringList permissionLabels();
    static QStringList expiryLabels();

    QCoro::Task<void> load(bool reset);
    // Every panel that shows the model calls appear when it comes on screen
    // and disappear when it goes; a panel still being torn down may leave
    // after the next one came.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void addTarget(const QString& targetID);
    Q_INVOKABLE void setOrgShare(bool enabled);
    Q_INVOKABLE void setPublicShare(bool enabled);
    Q_INVOKABLE void removeShare(const QString& shareID);
    // Indexes into permissionLabels.
    Q_INVOKABLE void setPermission(const QString& shareID, int chosen, int current);
    // An index into expiryLabels.
    Q_INVOKABLE void setExpiry(int choice);
    Q_INVOKABLE void copyLink();

Q_SIGNALS:
    void changed();
    void searchChanged();
    // A change ended (successfully or not) and its read-back is done.
    void changeFinished();

private:
    using Change = std::function<QCoro::Task<void>()>;
    void mutate(Change change, std::function<void()> onSuccess = {});
    QCoro::Task<void> runChange(Change change, std::function<void()> onSuccess);
    void setShare(bool enabled, ShareTargetType type, std::optional<QString> existingShareID);
    QCoro::Task<void> runSearch(QString text, quint64 generation);
    void startSearch();

    AppViewModel& m_model;
    Now m_now;
    QUrl m_frontendURL;
    QString m_noteID;
    QList<NoteShare> m_shares;
    std::optional<SharingPolicy> m_policy;
    int m_showings = 0;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_busy = false;
    QString m_searchText;
    QList<ShareTarget> m_searchTargets;
    bool m_copied = false;
    std::optional<QString> m_errorMessage;
    quint64 m_loadGeneration = 0;
    quint64 m_searchGeneration = 0;
    QTimer m_searchDelay;
};

} // namespace orvane
