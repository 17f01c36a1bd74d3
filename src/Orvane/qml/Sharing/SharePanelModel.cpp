/*
 * Loads, searches and edits the shares of one note in coroutines, and derives what the panel shows
 * from the share list, the policy and the frontend address whenever a getter is called. The panel
 * calls appear, which starts a full load, and disappear, which makes reads and searches under way
 * stale. Writes go through runChange, which performs the change, reads the list back and, on
 * success, raises the sessions revision; while shown, the model answers that with a quiet reload.
 * Two generation counters tell a coroutine that resumes late that its answer is outdated.
 */
#include "Sharing/SharePanelModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/SharingStore.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

const QString SharePanelModel::changeFailedMessage = u"Kunne ikke oppdatere delingen – prøv igjen"_s;

namespace {

constexpr int searchDelayMs = 250;

// Line breaks and other white space are kept; a text of nothing but spaces and tabs comes back
// empty, which startSearch takes as no search.
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

SharePanelModel::SharePanelModel(AppViewModel& model, QString noteID, Now now, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      m_frontendURL(model.platform().configuration(model.environment()).frontendURL),
      m_noteID(std::move(noteID))
{
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(searchDelayMs);
    // Text and generation are read when the timer fires, not when it starts, so they belong to the
    // latest edit.
    connect(&m_searchDelay, &QTimer::timeout, this,
            [this] { runSearch(trimmedSpacesAndTabs(m_searchText), m_searchGeneration); });
    // A quiet reload keeps the list and the search text in place while it reads. The model's own
    // successful changes arrive here too.
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, [this] {
        if (shown())
            load(false);
    });
}

SharePanelModel* SharePanelModel::forPanel(AppViewModel& model, QObject* panel, const QString& noteID)
{
    if (!panel)
        return nullptr;
    // Direct children only, so that a model belonging to a panel nested inside this one is not
    // taken for its own.
    if (auto* own = panel->findChild<SharePanelModel*>(QString(), Qt::FindDirectChildrenOnly)) {
        own->setNoteID(noteID);
        return own;
    }
    auto* made = new SharePanelModel(model, noteID, {}, panel);
    // The panel is the parent and deletes the model; explicit C++ ownership keeps the QML engine
    // from collecting it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

void SharePanelModel::setNoteID(const QString& noteID)
{
    if (noteID == m_noteID)
        return;
    // While hidden only the id is stored; the full load in appear then reads the note and sends
    // the signals.
    m_noteID = noteID;
    if (shown())
        load(true);
}

void SharePanelModel::appear()
{
    // A count rather than a flag, since the next panel may appear before the last one leaves: 1,
    // 2, then back to 1 stays shown throughout.
    ++m_showings;
    load(true);
}

void SharePanelModel::disappear()
{
    // At zero the test ends before the decrement, so an extra call cannot push the count below
    // zero. From 2 it drops to 1 and nothing is stopped; from 1 it reaches 0 and the work below
    // runs.
    if (m_showings == 0 || --m_showings > 0)
        return;
    // Reads and searches still under way answer for a panel no longer on
    // screen; the next showing reads afresh.
    ++m_loadGeneration;
    ++m_searchGeneration;
    m_searchDelay.stop();
}

void SharePanelModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    startSearch();
    Q_EMIT searchChanged();
}

void SharePanelModel::startSearch()
{
    // Raised on each edit, not when the request starts, so an answer to the older text is dropped
    // even during the delay.
    ++m_searchGeneration;
    m_searchDelay.stop();
    // A blank text clears the offers at once and sends no request.
    if (trimmedSpacesAndTabs(m_searchText).isEmpty()) {
        m_searchTargets.clear();
        Q_EMIT searchChanged();
        return;
    }
    m_searchDelay.start();
}

// Text is taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> SharePanelModel::runSearch(QString text, quint64 generation)
{
    // The model can be destroyed while the search is awaited; after that point members are reached
    // only through this pointer.
    const QPointer<SharePanelModel> self(this);
    // A failed search offers no one and says nothing.
    QList<ShareTarget> found;
    try {
        QCoro::Task<ShareTargetsResponse> search = m_model.sharingStore().searchTargets(text);
        found = (co_await std::move(search)).targets;
    } catch (...) {
        found.clear();
    }
    // If "an" was sent with generation 1 and "ann" raised the counter to 2, a late answer for "an"
    // stops here and cannot replace the newer one.
    if (!self || generation != self->m_searchGeneration)
        co_return;
    self->m_searchTargets = found;
    Q_EMIT self->searchChanged();
}

SharesPresentation::PanelState SharePanelModel::panelState() const
{
    return SharesPresentation::panelState(m_shares, m_policy, m_frontendURL);
}

QList<ShareTarget> SharePanelModel::pickableTargets() const
{
    return SharesPresentation::pickableTargets(m_searchTargets, m_shares);
}

QVariantList SharePanelModel::offeredTargets() const
{
    QVariantList list;
    for (const ShareTarget& target : pickableTargets()) {
        list.append(QVariantMap{{u"id"_s, target.id},
                                {u"name"_s, target.name},
                                {u"email"_s, target.email.value_or(QString())},
                                {u"initials"_s, SharesPresentation::initials(target.name)},
                                {u"isGroup"_s, target.type.kind() == ShareTargetType::group}});
    }
    return list;
}

QVariantList SharePanelModel::people() const
{
    QVariantList list;
    for (const SharesPresentation::PersonRow& row : panelState().people) {
        // The permission goes out as its place in allPermissions, the same order permissionLabels
        // and setPermission use.
        list.append(QVariantMap{{u"shareID"_s, row.shareID},
                                {u"name"_s, row.name},
                                {u"initials"_s, row.initials},
                                {u"isGroup"_s, row.isGroup},
                                {u"permission"_s, int(SharesPresentation::allPermissions().indexOf(row.permission))}});
    }
    return list;
}

bool SharePanelModel::showsOrgSection() const
{
    const SharesPresentation::PanelState state = panelState();
    return state.canShareInternally || state.hasOrgShare();
}

bool SharePanelModel::orgSwitchEnabled() const
{
    const SharesPresentation::PanelState state = panelState();
    return state.canShareInternally || state.hasOrgShare();
}

int SharePanelModel::orgPermission() const
{
    const SharesPresentation::PanelState state = panelState();
    // -1 means there is no organisation permission to select.
    if (!state.orgSharePermission)
        return -1;
    return int(SharesPresentation::allPermissions().indexOf(*state.orgSharePermission));
}

QString SharePanelModel::publicSubtitle() const
{
    return panelState().canCreatePublicLink ? u"Alle med lenken kan se notatet"_s : u"Slått av av organisasjonen din."_s;
}

int SharePanelModel::expiryIndex() const
{
    const SharesPresentation::ShareExpiry expiry = SharesPresentation::expiry(panelState().publicExpiresAt, m_now());
    return int(SharesPresentation::expiryChoices().indexOf(expiry));
}

QString SharePanelModel::expiryLabel() const
{
    return SharesPresentation::label(SharesPresentation::expiry(panelState().publicExpiresAt, m_now()));
}

QString SharePanelModel::publicLinkText() const
{
    const std::optional<QUrl> link = panelState().publicLink;
    // Fully encoded, so the copied link holds no raw spaces or non-ASCII characters. Without a
    // link the text is empty, which copyLink relies on.
    return link ? link->toString(QUrl::FullyEncoded) : QString();
}

QStringList SharePanelModel::permissionLabels()
{
    QStringList labels;
    for (const SharesPresentation::SharePermission permission : SharesPresentation::allPermissions())
        labels.append(SharesPresentation::label(permission));
    return labels;
}

QStringList SharePanelModel::expiryLabels()
{
    QStringList labels;
    for (const SharesPresentation::ShareExpiry expiry : SharesPresentation::expiryChoices())
        labels.append(SharesPresentation::label(expiry));
    return labels;
}

QCoro::Task<void> SharePanelModel::load(bool reset)
{
    const QPointer<SharePanelModel> self(this);
    const QString noteID = m_noteID;
    // A full load empties the panel first and outdates every earlier read and search. The policy
    // is left alone and stays in use until the new answer arrives.
    if (reset) {
        ++m_loadGeneration;
        m_shares.clear();
        m_searchText.clear();
        m_searchTargets.clear();
        ++m_searchGeneration;
        m_loaded = false;
        m_loadFailed = false;
        m_errorMessage.reset();
        m_copied = false;
        Q_EMIT changed();
        Q_EMIT searchChanged();
    }
    // Taken after the reset has raised the counter, or the load would reject its own answer: from
    // 3 a reset makes 4, and 4 is what gets compared. A quiet load raises nothing and so does not
    // outdate a load already running.
    const quint64 generation = m_loadGeneration;
    SharingStore& store = m_model.sharingStore();
    try {
        QCoro::Task<QList<NoteShare>> listing = store.shares(noteID);
        QList<NoteShare> shares = co_await std::move(listing);
        // The pointer is tested first, since the counter is read through it.
        if (!self || generation != self->m_loadGeneration)
            co_return;
        self->m_shares = std::move(shares);
        self->m_loaded = true;
        self->m_loadFailed = false;
    } catch (...) {
        if (!self || generation != self->m_loadGeneration)
            co_return;
        // A failed reload leaves the list already on screen; only a note that has never been read
        // shows the failure.
        if (!self->m_loaded)
            self->m_loadFailed = true;
    }
    // Announced before the policy is asked for, so the share list does not wait for the second
    // request.
    Q_EMIT self->changed();
    std::optional<SharingPolicy> policy;
    try {
        QCoro::Task<SharingPolicy> asking = store.sharingPolicy();
        policy = co_await std::move(asking);
    } catch (...) {
        // A failed policy request does not count as a failed load; the panel state is then worked
        // out without a policy.
        policy.reset();
    }
    if (!self || generation != self->m_loadGeneration)
        co_return;
    self->m_policy = policy;
    Q_EMIT self->changed();
    // offeredTargets is filtered by the share list but notifies through searchChanged, so a new
    // list has to send that as well.
    Q_EMIT self->searchChanged();
}

void SharePanelModel::retry()
{
    load(true);
}

void SharePanelModel::mutate(Change change, std::function<void()> onSuccess)
{
    runChange(std::move(change), std::move(onSuccess));
}

// Both functions are taken by value so that they live in the coroutine frame. The change is itself
// a coroutine lambda, whose captures stay in the function object and must last until it has
// finished.
QCoro::Task<void> SharePanelModel::runChange(Change change, std::function<void()> onSuccess)
{
    const QPointer<SharePanelModel> self(this);
    // The note can be switched while the change is under way; this copy says which note the change
    // belongs to.
    const QString noteID = m_noteID;
    SharingStore& store = m_model.sharingStore();
    m_busy = true;
    Q_EMIT changed();
    bool succeeded = true;
    try {
        co_await change();
    } catch (...) {
        succeeded = false;
    }
    if (!self)
        co_return;
    // Runs after the pointer test because the callback uses the model directly. It runs before the
    // read-back, so a search is cleared even when reading the list then fails.
    if (succeeded && onSuccess)
        onSuccess();
    // A change counts as made only once the list shows it; when it failed,
    // or its list could not be read, the list is read once more so that
    // what stands at the back-end is shown either way.
    const auto readBack = [self, noteID, &store]() -> QCoro::Task<bool> {
        try {
            QCoro::Task<QList<NoteShare>> listing = store.shares(noteID);
            QList<NoteShare> shares = co_await std::move(listing);
            // If the panel has turned to another note meanwhile, the list is discarded, yet the
            // read still counts as successful.
            if (self && self->m_noteID == noteID)
                self->m_shares = std::move(shares);
            co_return true;
        } catch (...) {
            co_return false;
        }
    };
    // If the change goes through but this read fails, the result turns to failure: the message is
    // set and the second read below is tried.
    if (succeeded)
        succeeded = co_await readBack();
    if (!self)
        co_return;
    if (!succeeded) {
        m_errorMessage = changeFailedMessage;
        // The outcome is ignored: a good read shows the real list under the error message, a bad
        // one leaves the old list.
        co_await readBack();
        if (!self)
            co_return;
    } else {
        m_errorMessage.reset();
    }
    // The link may be another one after a change, so the copied mark is dropped.
    m_copied = false;
    // Cleared before the signals, so that handlers of changeFinished already find the model idle.
    m_busy = false;
    Q_EMIT changed();
    Q_EMIT searchChanged();
    Q_EMIT changeFinished();
    // Comes last, since it can start a reload of this very model, which should meet the finished
    // state. A failed change leaves the revision as it was.
    if (succeeded)
        m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
}

void SharePanelModel::addTarget(const QString& targetID)
{
    std::optional<ShareTarget> target;
    // Looked up among the targets on offer now, so an id that has dropped out of them is ignored.
    for (const ShareTarget& candidate : pickableTargets()) {
        if (candidate.id == targetID)
            target = candidate;
    }
    if (!target)
        return;
    // The change captures the store and copies of the ids rather than the model, because it may
    // still be running when the panel and its model are gone.
    SharingStore* store = &m_model.sharingStore();
    const QString noteID = m_noteID;
    const ShareTarget chosen = *target;
    mutate([store, noteID, chosen]() -> QCoro::Task<void> { co_await store->createShare(noteID, chosen.type, chosen.id); },
           [this] {
               // No signal is needed here; runChange sends searchChanged once the change has
               // ended.
               m_searchText.clear();
               m_searchTargets.clear();
                      // Drops a search still under way, whose answer would otherwise bring the
                      // offers back under an empty search field.
                      ++m_searchGeneration;
           });
}

void SharePanelModel::setShare(bool enabled, ShareTargetType type, std::optional<QString> existingShareID)
{
    SharingStore* store = &m_model.sharingStore();
    const QString noteID = m_noteID;
    // Acts only when the wish and the present state differ: on without a share creates one, off
    // with a share deletes it. The other two cases send nothing, so a repeated switch signal does
    // no harm.
    if (enabled && !existingShareID) {
        mutate([store, noteID, type]() -> QCoro::Task<void> { co_await store->createShare(noteID, type, std::nullopt); });
    } else if (!enabled && existingShareID) {
        const QString shareID = *existingShareID;
        mutate([store, noteID, shareID]() -> QCoro::Task<void> { co_await store->deleteShare(noteID, shareID); });
    }
}

void SharePanelModel::setOrgShare(bool enabled)
{
    setShare(enabled, ShareTargetType::organisation, panelState().orgShareID);
}

void SharePanelModel::setPublicShare(bool enabled)
{
    setShare(enabled, ShareTargetType::publicLink, panelState().publicShareID);
}

void SharePanelModel::removeShare(const QString& shareID)
{
    SharingStore* store = &m_model.sharingStore();
    const QString noteID = m_noteID;
    mutate([store, noteID, shareID]() -> QCoro::Task<void> { co_await store->deleteShare(noteID, shareID); });
}

void SharePanelModel::setPermission(const QString& shareID, int chosen, int current)
{
    const QList<SharesPresentation::SharePermission> permissions = SharesPresentation::allPermissions();
    // Choosing the permission already in force sends no request, and the range test protects the
    // lookup further down, as an empty selection may arrive as -1.
    if (chosen == current || chosen < 0 || chosen >= permissions.size())
        return;
    SharingStore* store = &m_model.sharingStore();
    const QString noteID = m_noteID;
    const QString raw = SharesPresentation::rawValue(permissions.at(chosen));
    mutate([store, noteID, shareID, raw]() -> QCoro::Task<void> { co_await store->updateSharePermission(noteID, shareID, raw); });
}

void SharePanelModel::setExpiry(int choice)
{
    const QList<SharesPresentation::ShareExpiry> choices = SharesPresentation::expiryChoices();
    const std::optional<QString> shareID = panelState().publicShareID;
    // An expiry belongs to an existing public share, so without one there is nothing to update.
    if (!shareID || choice < 0 || choice >= choices.size())
        return;
    SharingStore* store = &m_model.sharingStore();
    const QString noteID = m_noteID;
    // The end time counts from the moment of choosing; an empty value is passed on to the store as
    // it is.
    const std::optional<QString> expiresAt = SharesPresentation::expiresAtString(choices.at(choice), m_now());
    const QString id = *shareID;
    mutate([store, noteID, id, expiresAt]() -> QCoro::Task<void> { co_await store->updateShareExpiry(noteID, id, expiresAt); });
}

void SharePanelModel::copyLink()
{
    const QString link = publicLinkText();
    if (link.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(link);
    }
    // Stays set until a change ends or a full load resets it; a quiet reload leaves it.
    m_copied = true;
    Q_EMIT changed();
}

} // namespace orvane
