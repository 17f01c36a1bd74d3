/*
 * Loads one shared note, exposes it to QML as derived text and flags, and copies or exports it.
 * The constructor, retry() and pickNote() all end in load(), which fetches the note m_shownNoteID
 * names and stores it in m_detail; the getters read from there. Every visible change goes out
 * through the single changed() signal, so QML re-reads the properties together. Fetches are
 * coroutines that can outlast the object or be overtaken, so they check a QPointer, and loads a
 * generation number too, before touching members.
 */
#include "Sharing/SharedNoteDetailModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/SharingStore.h"
#include "OrvaneClient/Notes/NoteExportFilename.h"
#include "OrvaneClient/Presentation/TaskCancellation.h"
#include "OrvaneClient/Sharing/SharedWithMePresentation.h"
#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orvane {

const QString SharedNoteDetailModel::pdfExportFailed = u"PDF-eksport feilet"_s;
const QString SharedNoteDetailModel::fileSaveFailed = u"Kunne ikke lagre filen"_s;

namespace {

constexpr int copiedMs = 2000;

// QSaveFile writes to a temporary file and replaces the target only in commit(). Each early return
// drops the temporary file, so a failed export leaves an existing file as it was. A URL without a
// local path, a failed open and a short write all give false.
bool writeAtomically(const QUrl& file, const QByteArray& bytes)
{
    const QString path = FileDialogSupport::localPath(file);
    if (path.isEmpty())
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

} // namespace

SharedNoteDetailModel::SharedNoteDetailModel(AppViewModel& model, SharedNoteItem listItem, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_listItem(std::move(listItem)),
      m_shownNoteID(m_listItem.noteID)
{
    load();
}

// The ID comparison matters after pickNote(): m_detail still holds the previous note while the
// next one is fetched, and must not pass for the new document. With note A held and B picked, this
// returns "loading" until B arrives, or "error" if its fetch fails.
QString SharedNoteDetailModel::state() const
{
    if (m_detail && m_detail->noteID == m_shownNoteID)
        return u"document"_s;
    return m_loadFailed ? u"error"_s : u"loading"_s;
}

QString SharedNoteDetailModel::title() const
{
    return exportTitle();
}

QString SharedNoteDetailModel::exportTitle() const
{
    if (!m_detail)
        return u"Uten tittel"_s;
    return SharedWithMePresentation::title(m_detail->sessionTitle, m_detail->noteTitle);
}

QString SharedNoteDetailModel::originText() const
{
    if (!m_detail)
        return {};
    // The fetched note carries no group name: the list row's is the one.
    return SharedWithMePresentation::originText(m_detail->shareType, m_detail->sharedByName, m_listItem.groupName);
}

QVariantList SharedNoteDetailModel::notePicker() const
{
    QVariantList entries;
    // A picker needs at least two notes to choose from, so one note or none gives an empty list.
    if (!m_detail || m_detail->sessionNotes.size() < 2)
        return entries;
    for (const SharedSessionNote& note : m_detail->sessionNotes)
        entries.append(QVariantMap{{u"id"_s, note.noteID}, {u"title"_s, note.noteTitle.value_or(u"Uten tittel"_s)}});
    return entries;
}

// The position follows m_shownNoteID, so it moves as soon as a note is picked, before its content
// arrives. It is -1 without a detail, or when the held session does not list the shown note.
int SharedNoteDetailModel::pickedIndex() const
{
    if (!m_detail)
        return -1;
    for (qsizetype i = 0; i < m_detail->sessionNotes.size(); ++i) {
        if (m_detail->sessionNotes.at(i).noteID == m_shownNoteID)
            return int(i);
    }
    return -1;
}

bool SharedNoteDetailModel::hasContent() const
{
    return m_detail && m_detail->content && !m_detail->content->isEmpty();
}

QString SharedNoteDetailModel::displayMarkdown() const
{
    if (!hasContent())
        return {};
    return *m_detail->content;
}

QString SharedNoteDetailModel::pdfFileName() const
{
    return NoteExportFilename::pdf(exportTitle());
}

QString SharedNoteDetailModel::markdownFileName() const
{
    return NoteExportFilename::markdown(exportTitle());
}

QCoro::Task<void> SharedNoteDetailModel::load()
{
    const QPointer<SharedNoteDetailModel> self(this);
    // Each load takes a new number, and a reply counts only while its number is the latest. If the
    // first load has 1 and a pick starts 2, a late reply to 1 finds 1 != 2 and is dropped.
    const quint64 generation = ++m_loadGeneration;
    // Copied because m_shownNoteID can change while the fetch is awaited.
    const QString noteID = m_shownNoteID;
    m_loadFailed = false;
    Q_EMIT changed();
    try {
        QCoro::Task<SharedNoteDetail> fetch = m_model.sharingStore().sharedNote(noteID);
        SharedNoteDetail fetched = co_await std::move(fetch);
        // The self test must come first: the object may have been destroyed during the await, and
        // the other two tests read its members.
        if (self && generation == self->m_loadGeneration && self->m_shownNoteID == noteID) {
            self->m_detail = std::move(fetched);
            Q_EMIT self->changed();
        }
    } catch (...) {
        // Outdated and cancelled loads end silently; neither may put an error over what the newest
        // load shows.
        if (!self || generation != self->m_loadGeneration || TaskCancellation::isCancellation(std::current_exception()))
            co_return;
        if (self->m_shownNoteID == noteID) {
            // The old detail goes too, so the title and content getters fall back to their empty
            // forms instead of describing an earlier note.
            self->m_detail.reset();
            self->m_loadFailed = true;
            Q_EMIT self->changed();
        }
    }
}

void SharedNoteDetailModel::retry()
{
    load();
}

void SharedNoteDetailModel::pickNote(const QString& noteID)
{
    // Picking the shown note again starts no fetch; retry() is the way to reload it.
    if (noteID == m_shownNoteID || noteID.isEmpty())
        return;
    m_shownNoteID = noteID;
    load();
}

void SharedNoteDetailModel::copy()
{
    if (hasContent()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(*m_detail->content);
        }
    }
    m_noteCopied = true;
    Q_EMIT changed();
    // Passing this as the context cancels the callback if the object is destroyed within the two
    // seconds.
    QTimer::singleShot(copiedMs, this, [this] {
        m_noteCopied = false;
        Q_EMIT changed();
    });
}

void SharedNoteDetailModel::beginPDFExport()
{
    m_exportingPDF = true;
    Q_EMIT changed();
}

void SharedNoteDetailModel::exportPDF(const QUrl& file)
{
    // An empty URL means no file was chosen; it ends the busy state that beginPDFExport() started,
    // which otherwise would keep actionsEnabled() false.
    if (file.isEmpty()) {
        m_exportingPDF = false;
        Q_EMIT changed();
        return;
    }
    m_exportingPDF = true;
    Q_EMIT changed();
    writePDF(m_shownNoteID, file);
}

// Both arguments are taken by value so that they live in the coroutine across the await; a later
// pick does not change which note is written. The file is written even if this object has gone by
// then, and only the reporting below needs it.
QCoro::Task<void> SharedNoteDetailModel::writePDF(QString noteID, QUrl file)
{
    const QPointer<SharedNoteDetailModel> self(this);
    bool written = false;
    try {
        QCoro::Task<QByteArray> fetch = m_model.notesStore().exportSharedNotePDF(noteID);
        const QByteArray bytes = co_await std::move(fetch);
        written = writeAtomically(file, bytes);
    } catch (...) {
        // A failed fetch and a failed write both end as false, so they share one message, and the
        // busy flag below is cleared in either case.
        written = false;
    }
    if (!self)
        co_return;
    if (!written)
        self->setExportError(pdfExportFailed);
    self->m_exportingPDF = false;
    Q_EMIT self->changed();
}

void SharedNoteDetailModel::exportMarkdown(const QUrl& file)
{
    if (!hasContent() || file.isEmpty())
        return;
    if (!writeAtomically(file, m_detail->content->toUtf8()))
        setExportError(fileSaveFailed);
}

void SharedNoteDetailModel::clearExportError()
{
    setExportError(std::nullopt);
}

void SharedNoteDetailModel::setExportError(std::optional<QString> value)
{
    if (value == m_exportError)
        return;
    m_exportError = std::move(value);
    Q_EMIT changed();
}

} // namespace orvane
