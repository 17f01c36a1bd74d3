#pragma once

#include "OrvaneClient/Storage/OrgCacheDatabase.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Cache-first access to the active organisation's session lists, folders and
// note contents: a cached read answers at once from the organisation cache
// (or says nothing usable is cached), a refresh fetches from the back-end,
// writes the answer into the cache and returns it. Values are the
// back-end's JSON objects. Scope is the session-list scope type; the cache
// keys its rows by scope.cacheKey(). Refreshes run on the main thread.
//
// A refresh may outlive the store (an organisation switch drops it while a
// fetch is under way): it then touches neither the store nor the closures
// the store holds, and still writes into the database it started with. The
// clock must outlive every refresh.
template <typename Scope>
class SessionsCacheStore {
public:
    using FetchSessions = std::function<QCoro::Task<QList<QJsonObject>>(Scope)>;
    using FetchFolders = std::function<QCoro::Task<QList<QJsonObject>>()>;
    using FetchNoteContent = std::function<QCoro::Task<QJsonObject>(QString)>;

    static inline const QString sessionsResource = QStringLiteral("sessions");

    // database may be null (the cache could not be opened): the store then
    // passes every refresh straight through. now reads the wall clock.
    SessionsCacheStore(std::shared_ptr<OrgCacheDatabase> database, FetchSessions fetchSessionsRemote,
                       FetchFolders fetchFoldersRemote, FetchNoteContent fetchNoteContentRemote, const Clock& now)
        : m_database(std::move(database)),
          m_fetchSessionsRemote(std::move(fetchSessionsRemote)),
          m_fetchFoldersRemote(std::move(fetchFoldersRemote)),
          m_fetchNoteContentRemote(std::move(fetchNoteContentRemote)),
          m_now(now)
    {
    }

    const std::shared_ptr<OrgCacheDatabase>& database() const { return m_database; }

    // None when nothing usable is cached; never an empty list.
    std::optional<QList<QJsonObject>> cachedSessions(const Scope& scope) const
    {
        return nonEmpty([&] { return m_database->sessions(scope.cacheKey()); });
    }

    // The same rows undecoded, only the first `limit` when given; none when
    // nothing is cached. Reads only the database, which any thread may use.
    std::optional<QList<QByteArray>> cachedSessionPayloads(const Scope& scope,
                                                           std::optional<std::int64_t> limit = std::nullopt) const
    {
        return nonEmpty([&] { return m_database->sessionPayloads(scope.cacheKey(), limit); });
    }

    std::optional<QList<QJsonObject>> cachedFolders() const
    {
        return nonEmpty([&] { return m_database->folders(); });
    }

    std::optional<QJsonObject> cachedNoteContent(const QString& noteID) const
    {
        if (!m_database)
            return std::nullopt;
        try {
            return m_database->noteContent(noteID);
        } catch (...) {
            return std::nullopt;
        }
    }

    // The fetch error reaches the caller and leaves the cache as it was.
    QCoro::Task<QList<QJsonObject>> refreshSessions(Scope scope)
    {
        const auto database = m_database;
        const Clock& now = m_now;
        // Called on a copy in this frame: a fetch that is a lambda coroutine
        // reads its captures from that closure after every wait.
        const FetchSessions fetch = m_fetchSessionsRemote;
        QCoro::Task<QList<QJsonObject>> fetching = fetch(scope);
        QList<QJsonObject> sessions = co_await std::move(fetching);
        if (database) {
            try {
                database->replaceSessions(sessions, scope.cacheKey());
            } catch (...) {
            }
            try {
                database->markRefreshed(sessionsResource, wallTime(now));
            } catch (...) {
            }
        }
        co_return sessions;
    }

    QCoro::Task<QList<QJsonObject>> refreshFolders()
    {
        const auto database = m_database;
        const FetchFolders fetch = m_fetchFoldersRemote;
        QCoro::Task<QList<QJsonObject>> fetching = fetch();
        QList<QJsonObject> folders = co_await std::move(fetching);
        if (database) {
            try {
                database->replaceFolders(folders);
            } catch (...) {
            }
        }
        co_return folders;
    }

    QCoro::Task<QJsonObject> refreshNoteContent(QString noteID)
    {
        const auto database = m_database;
        const Clock& now = m_now;
        const FetchNoteContent fetch = m_fetchNoteContentRemote;
        QCoro::Task<QJsonObject> fetching = fetch(noteID);
        QJsonObject note = co_await std::move(fetching);
        if (database) {
            try {
                database->upsertNoteContent(note, noteID, wallTime(now));
            } catch (...) {
            }
        }
        co_return note;
    }

private:
    static QDateTime wallTime(const Clock& clock)
    {
        return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count(),
                                              Qt::UTC);
    }

    template <typename Read>
    auto nonEmpty(Read read) const -> std::optional<decltype(read())>
    {
        if (!m_database)
            return std::nullopt;
        try {
            auto rows = read();
            if (rows.isEmpty())
                return std::nullopt;
            return rows;
        } catch (...) {
            return std::nullopt;
        }
    }

    std::shared_ptr<OrgCacheDatabase> m_database;
    FetchSessions m_fetchSessionsRemote;
    FetchFolders m_fetchFoldersRemote;
    FetchNoteContent m_fetchNoteContentRemote;
    const Clock& m_now;
};

} // namespace orvane
