/*
 * Fetches the two template lists through the client and feeds each answer to a StoreList, which
 * updates the QML rows and calls back into this store's signals. User templates are filtered for
 * audio and ranked on the way in; library templates stay as received. The store can be destroyed
 * while a request is pending, so a coroutine that touches it after an await checks a QPointer
 * first.
 */
#include "OrvaneAppCore/Stores/TemplatesStore.h"

#include "OrvaneAppCore/Stores/StoreRoles.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Templates/TemplateCompatibility.h"
#include "OrvaneClient/Templates/TemplateRanking.h"

#include <QPointer>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
// Shared by loading, favouriting and rolling back, so a row lands in the same order whichever path
// wrote the list.
QList<UserTemplate> ranked(QList<UserTemplate> templates)
{
    return TemplateRanking::ranked(templates);
}
} // namespace

// A role's number is Qt::UserRole plus its position here, so isFavorite is Qt::UserRole + 5. The
// array size must equal the number of entries: a spare slot would hold a null function that data()
// would call.
const std::array<StoreListRole<UserTemplate>, 7> TemplatesStore::UserTemplateRows::roles{{
    {"templateID", [](const UserTemplate& t) { return QVariant(t.id); }},
    {"name", [](const UserTemplate& t) { return QVariant(t.name); }},
    {"description", [](const UserTemplate& t) { return StoreRoles::optional(t.description); }},
    {"icon", [](const UserTemplate& t) { return StoreRoles::optional(t.icon); }},
    {"category", [](const UserTemplate& t) { return StoreRoles::optional(t.category); }},
    {"isFavorite", [](const UserTemplate& t) { return QVariant(t.isFavorite); }},
    {"useCount", [](const UserTemplate& t) { return QVariant(t.useCount); }},
}};

const std::array<StoreListRole<LibraryTemplate>, 7> TemplatesStore::LibraryTemplateRows::roles{{
    {"templateID", [](const LibraryTemplate& t) { return QVariant(t.id); }},
    {"name", [](const LibraryTemplate& t) { return QVariant(t.name); }},
    {"description", [](const LibraryTemplate& t) { return StoreRoles::optional(t.description); }},
    {"icon", [](const LibraryTemplate& t) { return StoreRoles::optional(t.icon); }},
    {"category", [](const LibraryTemplate& t) { return StoreRoles::optional(t.category); }},
    {"isInCollection", [](const LibraryTemplate& t) { return QVariant(t.isInCollection); }},
    {"isDeprecated", [](const LibraryTemplate& t) { return QVariant(t.isDeprecated); }},
}};

TemplatesStore::TemplatesStore(DravikClient& client, Log log, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_log(std::move(log)),
      m_user(decltype(m_user)::ItemsNotice::everyWrite,
             {[this] { Q_EMIT userTemplatesChanged(); }, [this] { Q_EMIT userHasEverLoadedChanged(); },
              [this] { Q_EMIT userErrorMessageChanged(); }},
             this),
      m_library(decltype(m_library)::ItemsNotice::everyWrite,
                {[this] { Q_EMIT libraryTemplatesChanged(); }, [this] { Q_EMIT libraryHasEverLoadedChanged(); },
                 [this] { Q_EMIT libraryErrorMessageChanged(); }},
                this)
{
}

void TemplatesStore::reset()
{
    // Signals fire during each reset, so a slot on userTemplatesChanged still sees the old
    // library.
    m_user.reset();
    m_library.reset();
}

QCoro::Task<void> TemplatesStore::refreshForActiveOrg()
{
    co_await refreshUserTemplates();
}

QCoro::Task<void> TemplatesStore::refreshUserTemplates()
{
    const QPointer<TemplatesStore> self(this);
    // Written by the lambda below through a reference, which stays valid because this frame is
    // suspended until the load ends. It counts before the filter: 12 received and 9 kept logs 12
    // and 9.
    qsizetype fetched = 0;
    const auto outcome = co_await m_user.load(this, m_client.listUserTemplates(), [&fetched](QList<UserTemplate> all) {
        fetched = all.size();
        return ranked(TemplateCompatibility::audioCapable(all));
    });
    if (!self)
        co_return;
    using Kind = decltype(outcome.kind);
    // A dropped load logs nothing, since its answer changed nothing.
    if (outcome.kind == Kind::loaded)
        log(u"fetched %1 templates (%2 audio-compatible)"_s.arg(QString::number(fetched),
                                                                QString::number(userTemplates().size())));
    else if (outcome.kind == Kind::failed)
        log(u"listTemplates failed: "_s + outcome.errorDescription);
}

QCoro::Task<void> TemplatesStore::retryUserTemplates()
{
    // Rows already shown stay; if the new load also fails over them, no error text appears.
    m_user.beginRetry();
    co_await refreshUserTemplates();
}

QCoro::Task<void> TemplatesStore::refreshLibrary()
{
    const QPointer<TemplatesStore> self(this);
    const auto outcome =
        co_await m_library.load(this, m_client.listTemplateLibrary(), [](QList<LibraryTemplate> all) { return all; });
    if (self && outcome.kind == decltype(outcome.kind)::failed)
        log(u"listLibraryTemplates failed: "_s + outcome.errorDescription);
}

QCoro::Task<void> TemplatesStore::retryLibrary()
{
    m_library.beginRetry();
    co_await refreshLibrary();
}

QCoro::Task<void> TemplatesStore::setFavorite(QString userTemplateID, bool isFavorite)
{
    const QPointer<TemplatesStore> self(this);
    // The returned snapshot stays in this frame until the server answers, for the rollback.
    const auto change = m_user.changeItem(
        userTemplateID,
        [isFavorite](UserTemplate t) {
            t.isFavorite = isFavorite;
            return t;
        },
        ranked);
    try {
        co_await m_client.setTemplateFavorite(userTemplateID, isFavorite);
    } catch (...) {
        // Cancellation lands here too. If a second template was favourited meanwhile, only this
        // one goes back; after a completed load or a reset nothing does.
        if (self)
            self->m_user.rollBack(change, ranked);
        // Rethrown even when the store is gone, so the caller still learns of the failure.
        throw;
    }
}

QCoro::Task<void> TemplatesStore::addToCollection(QString templateID)
{
    const QPointer<TemplatesStore> self(this);
    co_await m_client.addLibraryTemplate(templateID);
    if (!self)
        co_return;
    // A failed reload does not throw, so the library is refreshed either way.
    co_await refreshUserTemplates();
    if (self)
        co_await self->refreshLibrary();
}

void TemplatesStore::log(const QString& line) const
{
    // Calling an empty std::function would throw.
    if (m_log)
        m_log(line);
}

} // namespace orvane
