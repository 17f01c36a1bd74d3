/*
 * Fetches finished notes and writes them to the directory that the session's folder rule or the
 * download folder gives. A completion report delivers one note and a pending run works through the
 * stored sessions; both go through deliverNote and then deliverFetched, which decides between
 * skipping, overwriting and creating a file. A session stops being pending once each note the
 * back-end lists for it has a saved record, or when the back-end answers 404. The coordinator can
 * be destroyed while a fetch is suspended, so the coroutines check a QPointer before they touch
 * members again.
 */
#include "OrvaneClient/Delivery/SyncCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"
#include "OrvaneClient/Delivery/NoteFilename.h"
#include "OrvanePlatform/SystemClock.h"

#include <QDir>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The failure must not be null, since it is rethrown to learn its type. Only an HTTP 404 counts;
// other failures, such as a different status, leave the session pending.
bool isNotFound(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DravikClient::APIError& error) {
        return error.kind() == DravikClient::APIError::Kind::http && error.status() == 404;
    } catch (...) {
        return false;
    }
}

// The chosen name must stay one entry of the delivery folder whatever the
// note's title held.
bool isSingleEntryName(const QString& name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(0));
}

// True for an empty list, so callers must rule that out first. It asks only whether a record
// exists, not whether its text is current.
bool allSaved(const QList<NoteSummary>& notes, const SavedNotesStore& store)
{
    const QMap<QString, SavedNotesStore::Entry> entries = store.entries();
    return std::all_of(notes.cbegin(), notes.cend(), [&](const NoteSummary& note) { return entries.contains(note.id); });
}

} // namespace

// The fetcher, notifier and clock are held by reference and must outlive the coordinator; the
// writer is owned.
SyncCoordinator::SyncCoordinator(NoteFetching& fetcher, std::unique_ptr<const FileWriting> writer,
                                 DownloadFolderStore folderStore, AutoSaveSettings settings, SavedNotesStore savedStore,
                                 DeliveryRuleStore ruleStore, NoteSaveReporting& notifier, FileLister fileLister,
                                 Clock& wallClock, QObject* parent)
    : QObject(parent),
      m_fetcher(fetcher),
      m_writer(std::move(writer)),
      m_folderStore(folderStore),
      m_settings(settings),
      m_savedStore(std::move(savedStore)),
      m_ruleStore(std::move(ruleStore)),
      m_notifier(notifier),
      m_fileLister(std::move(fileLister)),
      m_wallClock(wallClock)
{
}

SyncCoordinator::~SyncCoordinator() = default;

QSet<QString> SyncCoordinator::listDirectory(const QString& directory)
{
    // Hidden and system entries are included because they occupy names too; one left out could be
    // picked as a new file's name.
    const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.cbegin(), names.cend());
}

void SyncCoordinator::track(const QString& sessionID, const std::optional<QString>& title, const QDateTime& date,
                            int expectedNotes, const std::optional<QString>& folderID)
{
    Q_UNUSED(expectedNotes);
    if (const auto it = m_tracked.find(sessionID); it != m_tracked.end()) {
        if (title)
            it->title = title;
        if (folderID)
            it->folderID = folderID;
    } else {
        m_tracked.insert(sessionID, Tracked{title, date, folderID});
    }
    // Only the session id and folder id are stored. Title and date stay in memory, so after a
    // restart a pending session is delivered without them.
    m_savedStore.addPendingSession(sessionID);
    if (folderID)
        m_savedStore.setPendingFolderID(*folderID, sessionID);
}

void SyncCoordinator::untrack(const QString& sessionID)
{
    m_tracked.remove(sessionID);
    m_savedStore.removePendingSession(sessionID);
}

void SyncCoordinator::mergeTemplateNames(const QMap<QString, QString>& names)
{
    m_templateNames.insert(names);
}

std::optional<SyncCoordinator::Tracked> SyncCoordinator::tracked(const QString& sessionID) const
{
    if (const auto it = m_tracked.constFind(sessionID); it != m_tracked.cend())
        return *it;
    return std::nullopt;
}

std::optional<QString> SyncCoordinator::folderID(const QString& sessionID) const
{
    // The folder from this run wins; the stored one serves sessions from an earlier run and those
    // tracked without a folder.
    if (const auto it = m_tracked.constFind(sessionID); it != m_tracked.cend() && it->folderID)
        return it->folderID;
    return m_savedStore.pendingFolderID(sessionID);
}

std::optional<QString> SyncCoordinator::ruleDirectory(const QString& sessionID) const
{
    const std::optional<QString> folder = folderID(sessionID);
    return folder ? m_ruleStore.destination(*folder) : std::nullopt;
}

std::optional<QString> SyncCoordinator::destination(const QString& sessionID) const
{
    // With auto-save off there is no fallback, so only a folder rule can supply a directory.
    const std::optional<QString> fallback = m_settings.autoSaveEnabled() ? m_folderStore.folder() : std::optional<QString>();
    return DeliveryResolver::resolve(folderID(sessionID), m_ruleStore, fallback);
}

// The ids are taken by value because the coroutine needs them after it suspends, when the caller's
// strings may be gone.
QCoro::Task<void> SyncCoordinator::handleNoteCompleted(QString noteID, QString sessionID)
{
    // Returns before any network call when neither auto-save nor a rule for this session applies.
    if (!m_settings.autoSaveEnabled() && !ruleDirectory(sessionID))
        co_return;
    const QPointer<SyncCoordinator> self(this);
    co_await deliverNote(noteID, sessionID);
    if (self)
        co_await self->removePendingIfAllSaved(sessionID);
}

QCoro::Task<void> SyncCoordinator::processPendingSessions()
{
    if (!m_settings.autoSaveEnabled() && m_ruleStore.allDestinations().isEmpty())
        co_return;
    const QPointer<SyncCoordinator> self(this);
    // Loops over a copy of the stored set, so sessions can be removed on the way; one added
    // meanwhile waits for the next run.
    for (const QString& sessionID : m_savedStore.pendingSessions()) {
        co_await processPendingSession(sessionID);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> SyncCoordinator::processPendingSession(QString sessionID)
{
    const QPointer<SyncCoordinator> self(this);
    std::optional<SessionDetail> detail;
    // Kept until after the self check, because untrack uses members and the coordinator may be
    // gone when the fetch ends.
    std::exception_ptr failure;
    try {
        detail = co_await m_fetcher.fetchSessionDetail(sessionID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The back-end no longer knows the session.
        if (isNotFound(failure))
            untrack(sessionID);
        co_return;
    }
    // No notes listed yet means the session stays pending; allSaved would call the empty list
    // complete.
    if (detail->notes.isEmpty())
        co_return;
    for (const NoteSummary& note : detail->notes) {
        // A recorded note is not fetched again here, so changed text is picked up through
        // handleNoteCompleted instead.
        if (m_savedStore.entry(note.id))
            continue;
        co_await deliverNote(note.id, sessionID);
        if (!self)
            co_return;
    }
    // Checks the records rather than the delivery results: if one of three notes has no Markdown
    // yet, only two records exist and the session stays pending.
    if (allSaved(detail->notes, m_savedStore))
        m_savedStore.removePendingSession(sessionID);
}

QCoro::Task<void> SyncCoordinator::removePendingIfAllSaved(QString sessionID)
{
    const QPointer<SyncCoordinator> self(this);
    QList<NoteSummary> notes;
    try {
        notes = (co_await m_fetcher.fetchSessionDetail(sessionID)).notes;
    } catch (...) {
        co_return;
    }
    // self must come first, as the other conditions lead to a member access.
    if (self && !notes.isEmpty() && allSaved(notes, m_savedStore))
        m_savedStore.removePendingSession(sessionID);
}

QCoro::Task<bool> SyncCoordinator::deliverNote(QString noteID, QString sessionID)
{
    // Chosen before the fetch, so a settings change during it does not redirect this delivery.
    const std::optional<QString> directory = destination(sessionID);
    if (!directory)
        co_return false;
    const QPointer<SyncCoordinator> self(this);
    std::optional<NoteContent> note;
    try {
        note = co_await m_fetcher.fetchNote(noteID);
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    co_return deliverFetched(*note, noteID, sessionID, *directory);
}

bool SyncCoordinator::deliverFetched(const NoteContent& note, const QString& noteID, const QString& sessionID,
                                     const QString& directory)
{
    // A note still being written; a later report or pending run tries again.
    if (!note.hasMarkdown())
        return false;
    const QString text = note.cleanMarkdown();
    const QString hash = MarkdownFileWriter::contentHash(text);

    if (const std::optional<SavedNotesStore::Entry> saved = m_savedStore.entry(noteID)) {
        // Compares with the record, not the disk: a file the user moved or deleted is not written
        // again while the text is unchanged.
        if (saved->contentHash == hash)
            return true;
        // Changed on the back-end: over its own file, wherever delivery
        // points now.
        if (!writeFile(text, saved->filePath))
            return false;
        // Updated only after a successful write; after a failure the old hash remains, so the next
        // delivery sees a difference and tries again. No notification is sent for a rewrite.
        m_savedStore.setEntry({saved->filePath, hash}, noteID);
        return true;
    }

    const std::optional<Tracked> session = tracked(sessionID);
    const QDateTime date = session ? session->date : SystemClock::toDateTime(m_wallClock.now());
    // The note's own title wins over the tracked one; with neither, the name is built from the
    // time.
    const std::optional<QString> title = note.title ? note.title : (session ? session->title : std::nullopt);
    std::optional<QString> templateName;
    if (note.userTemplateId)
        if (const auto it = m_templateNames.constFind(*note.userTemplateId); it != m_templateNames.cend())
            templateName = *it;

    // The directory is listed right before naming, with no suspension until the record is stored.
    // A second note with the same date, title and template therefore sees the first file and gets
    // " (2)".
    const QString name = NoteFilename::make(date, title, templateName, m_fileLister(directory), QTimeZone::systemTimeZone());
    if (!isSingleEntryName(name))
        return false;
    const QString filePath = QDir(directory).absoluteFilePath(name);
    if (!writeFile(text, filePath))
        return false;
    // Recording before the write would make a failed note count as saved, and later pending runs
    // would skip it.
    m_savedStore.setEntry({filePath, hash}, noteID);
    m_notifier.noteSaved(sessionID, QUrl::fromLocalFile(filePath));
    return true;
}

bool SyncCoordinator::writeFile(const QString& text, const QString& filePath) const
{
    // Turns whatever the writer throws into false, so one failed file does not end a pending run.
    try {
        m_writer->write(text, filePath);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace orvane
