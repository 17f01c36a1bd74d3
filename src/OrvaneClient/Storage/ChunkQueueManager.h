#pragma once

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueDegradation.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class CacheKeyProviding;
class Clock;

// Owns the chunk queue file of the active environment and organisation:
// opens it with the organisation's queue key, sets aside (quarantines) a
// file that exists but cannot be read and starts a fresh one in its place,
// keeps the quarantine within its age bound and per-organisation cap, and
// wipes an environment at sign-out. A file set aside, whether it failed to
// open or its damage showed later in use, is salvaged: every row that can
// still be read is copied into the fresh queue. One queue is open at a time.
// Used from the main thread.
//
// Its work is spread over the ChunkQueueManager*.cpp files by job: opening
// and closing here, rescuing what a damaged file holds in
// ChunkQueueManagerRescue, the quarantine in ChunkQueueManagerQuarantine.
class ChunkQueueManager : public QObject {
    Q_OBJECT
public:
    struct OpenOutcome {
        std::shared_ptr<ChunkQueueDatabase> queue;
        std::optional<QString> quarantinedFile;
        // Unsent chunks that could not be read back: 0 when none, none when
        // nothing tells how many (a file set aside with no record of what it
        // held and a salvage that could not count).
        std::optional<std::int64_t> chunksLost = 0;
    };

    class OpenError : public OrvaneError {
    public:
        enum class Kind { directorySetupFailed, keyUnavailable, openFailed };

        OpenError(Kind kind, std::exception_ptr underlying);
        Kind kind() const { return m_kind; }
        std::exception_ptr underlying() const { return m_underlying; }
        QString underlyingDescription() const;
        QString description() const override;

    private:
        Kind m_kind;
        std::exception_ptr m_underlying;
    };

    using Log = std::function<void(const QString&)>;

    static constexpr std::chrono::seconds salvageBound{633'600};
    static constexpr int quarantineCap = 3;

    // now must read as time since the Unix epoch (the wall clock).
    ChunkQueueManager(QString root, std::shared_ptr<CacheKeyProviding> keyStore, const Clock& now, Log log = {});
    ~ChunkQueueManager() override;

    static QString defaultRoot();

    const QString& root() const { return m_root; }
    const std::shared_ptr<ChunkQueueDatabase>& active() const { return m_active; }

    // Throws OpenError.
    QCoro::Task<OpenOutcome> open(QString environment, QString orgID);
    void close();
    QCoro::Task<void> removeAll(QString environment);

    QString queueFileURL(const QString& environment, const QString& orgID) const;
    QString quarantineFolder(const QString& environment) const;
    void sweepQuarantine(const QString& environment);
    // The destination; throws OpenError openFailed carrying openError.
    QString quarantine(const QString& file, const QString& environment, const QString& orgID, std::exception_ptr openError);
    // Copies the readable rows of a file set aside into the open queue and
    // logs what was saved and what was lost; a file that does not open with
    // the key is left as it is, without a log.
    // Returns the salvage's own count of chunks lost, none when it could not
    // tell.
    std::optional<std::int64_t> salvage(const QString& quarantinedFile, const QByteArray& key, ChunkQueueDatabase& into);
    // Compares the open queue with its record of what it should hold and
    // logs what is missing; the count, or `estimate` when no record was kept.
    std::optional<std::int64_t> reportMissing(ChunkQueueDatabase& queue, const QString& orgID,
                                              std::optional<std::int64_t> estimate);
    void capQuarantine(const QString& environment, const QString& orgID);
    void discardQuarantined(const QString& path, const QString& reason);
    // Whole seconds since 1970 as written into a quarantine name, or none.
    static std::optional<std::int64_t> quarantineDate(const QString& fileName);
    static bool isNewerQuarantine(const QString& a, const QString& b);
    // Whether an open error means the file itself is unreadable; an error of
    // the surroundings (busy, locked, out of space or memory, I/O,
    // permissions) leaves the file where it is so its audio is replayed once
    // the cause has passed.
    static bool setsFileAside(std::exception_ptr openError);

    static const QStringList sideFileSuffixes;

Q_SIGNALS:
    // The open queue's file was found damaged in use and set aside; what
    // could be read of it is in the fresh one.
    void damagedInUse(const orvane::ChunkQueueDegradation& degradation);

private:
    // A copy of the file with its log rebuilt past a damaged frame; the
    // folder goes with it.
    struct RepairedCopy;

    void log(const QString& line) const;
    std::unique_ptr<RepairedCopy> repairedCopy(const QString& path);
    void recoverPastDamagedFrame(const RepairedCopy& copy, const QString& path, const QString& orgID, const QByteArray& key,
                                 ChunkQueueDatabase& queue);
    QString setAside(const QString& file, const QString& environment, const QString& orgID, std::exception_ptr error,
                     const QString& cause);
    void watchForDamage(ChunkQueueDatabase& queue, const QString& environment, const QString& orgID, const QByteArray& key);
    bool salvageDamaged(ChunkQueueDatabase& queue, const QString& environment, const QString& orgID, const QByteArray& key,
                        const SQLCipherConnectionError& error);

    QString m_root;
    std::shared_ptr<CacheKeyProviding> m_keyStore;
    const Clock& m_now;
    Log m_log;
    std::shared_ptr<ChunkQueueDatabase> m_active;
    // Moves with every open, close and wipe, so an open that waited for its
    // key knows whether it has been overtaken.
    std::uint64_t m_generation = 0;
};

} // namespace orvane
