/*
 * Carries a deletion from question to back-end. request() keeps the record asked about, message()
 * words the question from its notes, and confirm() closes the question, takes the row away and
 * starts deleteSession(). That coroutine may outlast this object, and it ends by raising the
 * sessions revision so that listeners load again.
 */
#include "NotesList/NotesListDeletion.h"

#include "NotesList/NotesListLoader.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"
#include "OrvaneClient/Wire/SessionNoteItem.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

const QString NotesListDeletion::title = u"Slett dette dokumentet?"_s;

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is recovered; the more specific
        // handler comes first.
        std::rethrow_exception(error);
    } catch (const OrvaneError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

QString noteName(const SessionNoteItem& note)
{
    // A title that is present but empty is still used; only a missing one falls through to the
    // template name.
    if (note.title)
        return *note.title;
    if (note.templateName)
        return *note.templateName;
    return u"Notat"_s;
}

} // namespace

NotesListDeletion::NotesListDeletion(AppViewModel& model, const SessionRowsModel& rows, NotesListLoader& loader, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_rows(rows),
      m_loader(loader)
{
}

QString NotesListDeletion::message() const
{
    if (!m_pending)
        return {};
    QStringList names;
    for (const SessionNoteItem& note : m_pending->notes)
        names.append(noteName(note));
    return SessionDeletionCopy::deleteDocumentMessage(names);
}

void NotesListDeletion::request(const QString& sessionID)
{
    // An unknown id leaves nothing pending, so confirming() is false, and an earlier question is
    // replaced.
    m_pending = m_rows.item(sessionID);
    Q_EMIT pendingChanged();
}

void NotesListDeletion::cancel()
{
    m_pending.reset();
    Q_EMIT pendingChanged();
}

void NotesListDeletion::confirm()
{
    if (!m_pending)
        return;
    // The id is copied out because the reset destroys the record holding it.
    const QString id = m_pending->id;
    m_pending.reset();
    Q_EMIT pendingChanged();
    m_loader.removeLocally(id);
    deleteSession(id);
}

QCoro::Task<void> NotesListDeletion::deleteSession(QString sessionID)
{
    const QPointer<NotesListDeletion> self(this);
    // Taken before the first suspension, since members cannot be reached through this object if it
    // is destroyed meanwhile.
    AppViewModel* model = &m_model;
    const SessionPhase::Recording* recording = model->session().phase().as<SessionPhase::Recording>();
    if (recording && recording->sessionID == sessionID) {
        co_await model->discardRecording();
    } else {
        try {
            co_await model->notesStore().deleteSession(sessionID);
        } catch (...) {
            if (self)
                self->log(u"delete session=%1 failed: %2"_s.arg(sessionID, describe(std::current_exception())));
        }
    }
    // Reached after a failed back-end deletion too, so the list is loaded again in either case.
    if (self)
        model->setSessionsRevision(model->sessionsRevision() + 1);
}

void NotesListDeletion::log(const QString& line) const
{
    m_model.logger().log(line);
}

} // namespace orvane
