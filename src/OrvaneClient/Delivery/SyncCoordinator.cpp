#include "OrvaneClient/Delivery/SyncCoordinator.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"
#include "OrvaneClient/Delivery/NoteFilename.h"
#include "OrvaneClient/Logging/ClientLogging.h"
#include "OrvanePlatform/SystemClock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// A session whose note list is empty waits for notes only while the server
// still records, transcribes or generates, or waits for the user's details;
// in every other state no note is on its way, and a session left pending
// there would be asked about at every launch for ever. Without a state the
// server does not say, so the session keeps waiting.
bool mayStillGetNotes(const SessionDetail& detail)
{
    const std::optional<PresentationState> state = detail.presentation.state;
    if (!state)
        return true;
    switch (*state) {
    case PresentationState::recording:
    case PresentationState::paused:
    case PresentationState::transcribing:
    case PresentationState::needsDetails:
    case PresentationState::generating:
    case PresentationState::readyToGenerate:
        return true;
    case PresentationState::chooseTemplate:
    case PresentationState::ready:
    case PresentationState::captureFailed:
    case PresentationState::transcriptionFailed:
    case PresentationState::noteFailed:
    case PresentationState::cancelled:
    case PresentationState::audioDeleted:
    case PresentationState::empty:
        break;
    }
    return false;
}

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

bool allSaved(const QList<NoteSummary>& notes, const SavedNotesStore& store)
{
    const QMap<QString, SavedNotesStore::Entry> entries = store.entries();
    return std::all_of(notes.cbegin(), notes.cend(), [&](const NoteSummary& note) { return entries.contains(note.id); });
}

} // namespace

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
    const std::optional<QString> fallback = m_settings.autoSaveEnabled() ? m_folderStore.folder() : std::optional<QString>();
    return DeliveryResolver::resolve(folderID(sessionID), m_ruleStore, fallback);
}

QCoro::Task<void> SyncCoordinator::handleNoteCompleted(QString noteID, QString sessionID)
{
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
    if (detail->notes.isEmpty()) {
        if (!mayStillGetNotes(*detail))
            m_savedStore.removePendingSession(sessionID);
        co_return;
    }
    for (const NoteSummary& note : detail->notes) {
        if (m_savedStore.entry(note.id))
            continue;
        co_await deliverNote(note.id, sessionID);
        if (!self)
            co_return;
    }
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
    if (self && !notes.isEmpty() && allSaved(notes, m_savedStore))
        m_savedStore.removePendingSession(sessionID);
}

QCoro::Task<bool> SyncCoordinator::deliverNote(QString noteID, QString sessionID)
{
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
        if (saved->contentHash == hash)
            return true;
        // Changed on the back-end: over its own file, wherever delivery
        // points now.
        if (const std::optional<QString> problem = writeFile(text, saved->filePath)) {
            qCWarning(lcClient).noquote()
                << u"Local note delivery: could not rewrite note %1 at %2 (%3); its next report tries again"_s.arg(
                       noteID, saved->filePath, *problem);
            return false;
        }
        m_savedStore.setEntry({saved->filePath, hash}, noteID);
        return true;
    }

    const std::optional<Tracked> session = tracked(sessionID);
    const QDateTime date = session ? session->date : SystemClock::toDateTime(m_wallClock.now());
    const std::optional<QString> title = note.title ? note.title : (session ? session->title : std::nullopt);
    std::optional<QString> templateName;
    if (note.userTemplateId)
        if (const auto it = m_templateNames.constFind(*note.userTemplateId); it != m_templateNames.cend())
            templateName = *it;

    const QString name = NoteFilename::make(date, title, templateName, m_fileLister(directory), QTimeZone::systemTimeZone());
    if (!isSingleEntryName(name)) {
        qCWarning(lcClient).noquote() << u"Local note delivery: refused the file name \"%1\" for note %2"_s.arg(name, noteID);
        return false;
    }
    const QString filePath = QDir(directory).absoluteFilePath(name);
    if (const std::optional<QString> problem = writeFile(text, filePath)) {
        qCWarning(lcClient).noquote() << u"Local note delivery: could not write note %1 into %2 (%3); it stays pending"_s.arg(
            noteID, directory, *problem);
        // Also for a session nobody tracked, so the next pending run retries.
        m_savedStore.addPendingSession(sessionID);
        return false;
    }
    m_savedStore.setEntry({filePath, hash}, noteID);
    m_notifier.noteSaved(sessionID, QUrl::fromLocalFile(filePath));
    return true;
}

std::optional<QString> SyncCoordinator::writeFile(const QString& text, const QString& filePath) const
{
    // A folder that has gone (an unplugged disk, a deleted folder) is not
    // made again: the note would land where the user does not look.
    const QFileInfo folder(QFileInfo(filePath).absolutePath());
    if (!folder.exists())
        return u"the folder does not exist"_s;
    if (!folder.isDir())
        return u"it is not a folder"_s;
    if (!folder.isWritable())
        return u"the folder cannot be written"_s;
    try {
        m_writer->write(text, filePath);
    } catch (...) {
        return describeError(std::current_exception());
    }
    return std::nullopt;
}

} // namespace orvane
