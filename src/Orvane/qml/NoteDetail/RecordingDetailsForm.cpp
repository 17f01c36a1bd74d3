/*
 * Keeps the editable detail fields of one session in step with the server and with the form that
 * shows them. m_values holds what the user sees, m_baseline what was last loaded or saved, and
 * their difference is what needs saving. Loading and saving are coroutines during which the form
 * may be destroyed or moved to another session, so both check for that after a wait before
 * touching members. takeUp() sets the session and has to come before edits or saves for it; load()
 * calls it itself.
 */
#include "NoteDetail/RecordingDetailsForm.h"

#include "NoteDetail/NoteDetailLogging.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Notes/SourcesPresentation.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

RecordingDetailsForm::RecordingDetailsForm(NotesStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_form(new SchemaFormModel(this))
{
    // The form shows the session's own values only: a date the session has
    // not stored shows empty rather than as today, which would look saved.
    m_form->setEmptyDateShowsToday(false);
    // Edits made in the form arrive here. The values are not written back to the form, which
    // already shows them.
    connect(m_form, &SchemaFormModel::valuesEdited, this, [this] {
        m_values = m_form->values();
        m_failure.reset();
        Q_EMIT changed();
    });
}

void RecordingDetailsForm::takeUp(const QString& sessionID)
{
    // Reloading the same session must return here, or the reset below would drop unsaved edits
    // before load() can merge them.
    if (m_sessionID == sessionID)
        return;
    m_sessionID = sessionID;
    m_schema.clear();
    m_values.clear();
    m_baseline.clear();
    // A save still running for the last session goes on, but it finds another session ID when it
    // ends and leaves this state alone. m_expanded is not reset, so an opened group stays open
    // across sessions.
    m_saving = false;
    m_inFlight.reset();
    m_failure.reset();
    m_form->setShowAdvanced(false);
    m_form->setSchema(m_schema);
    showValues();
    Q_EMIT changed();
}

void RecordingDetailsForm::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

// Goes through the form's row rather than m_values, which follow when the form reports the edit. A
// key without a row is ignored.
void RecordingDetailsForm::setText(const QString& key, const QString& text)
{
    const QList<SchemaFieldEntry>& rows = m_form->rows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].key == key) {
            m_form->setText(int(row), text);
            return;
        }
    }
}

void RecordingDetailsForm::setValue(const QString& key, const FieldValue& value)
{
    if (value.isEmpty()) {
        // Removing a key that is not there changes nothing, so no signal is sent.
        if (!m_values.remove(key))
            return;
    } else {
        if (m_values.contains(key) && m_values.value(key) == value)
            return;
        m_values.insert(key, value);
    }
    showValues();
    Q_EMIT changed();
}

// With baseline {a:1, b:2}, edited {a:1, b:3} and fresh {a:5, b:2, c:7}, only b was edited, and
// the result is {a:5, b:3, c:7}. Had the user removed b instead, it would be missing from the
// result although the server still has it.
QMap<QString, FieldValue> RecordingDetailsForm::keepingEdits(const QMap<QString, FieldValue>& edited,
                                                             const QMap<QString, FieldValue>& baseline,
                                                             const QMap<QString, FieldValue>& fresh)
{
    QMap<QString, FieldValue> merged = fresh;
    QSet<QString> keys(edited.keyBegin(), edited.keyEnd());
    // The baseline's keys are needed as well, since a removed value is no longer among the edited
    // ones.
    keys.unite(QSet<QString>(baseline.keyBegin(), baseline.keyEnd()));
    for (const QString& key : std::as_const(keys)) {
        const bool wasEdited = edited.contains(key) != baseline.contains(key) || edited.value(key) != baseline.value(key);
        if (!wasEdited)
            continue;
        if (edited.contains(key))
            merged.insert(key, edited.value(key));
        else
            merged.remove(key);
    }
    return merged;
}

QCoro::Task<void> RecordingDetailsForm::load(QString sessionID)
{
    QPointer<RecordingDetailsForm> self(this);
    takeUp(sessionID);
    std::optional<SessionDetail> detail;
    try {
        detail = co_await m_store.sessionDetail(sessionID);
    } catch (const std::exception&) {
    }
    // self is tested first, because m_sessionID cannot be read once the form is gone.
    if (!self || !detail || m_sessionID != sessionID)
        co_return;
    QList<UserTemplate> templates;
    try {
        templates = co_await m_store.allTemplates();
    } catch (const std::exception&) {
    }
    if (!self || m_sessionID != sessionID)
        co_return;
    QList<std::optional<QString>> templateIDs;
    for (const NoteSummary& note : detail->notes)
        templateIDs.append(note.userTemplateId);
    const QMap<QString, FieldValue> fresh = detail->fields.value_or(QMap<QString, FieldValue>());
    m_schema = SourcesPresentation::templatesInUse(templateIDs, templates);
    // Edits not yet saved survive a reload; the rest follows the server.
    m_values = keepingEdits(m_values, m_baseline, fresh);
    // Replaced only after the merge, which needs the old baseline to recognise edits.
    m_baseline = fresh;
    m_form->setSchema(m_schema);
    showValues();
    Q_EMIT changed();
}

void RecordingDetailsForm::save()
{
    (void)saveValues(m_values);
}

void RecordingDetailsForm::saveBeforeLeaving()
{
    // Must come before the comparison, so that text still in a control counts. A save already
    // under way with the same values is not repeated.
    Q_EMIT commitRequested();
    if (hasUnsavedChanges() && m_inFlight != m_values)
        save();
}

QCoro::Task<void> RecordingDetailsForm::saveValues(QMap<QString, FieldValue> values)
{
    QPointer<RecordingDetailsForm> self(this);
    // The ID is taken before the first wait, so the values go to the session they were typed for
    // even if the form moves on.
    const QString sessionID = m_sessionID;
    m_saving = true;
    // Also marks which save is the latest. If a second save with other values starts meanwhile,
    // the first finds them here when it ends and leaves the saving flag and the outcome to the
    // second.
    m_inFlight = values;
    m_failure.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await m_store.updateSessionFields(sessionID, values);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    // Gone, or showing another session by now: what the save came to is no
    // longer this form's to show, so a failure is at least in the log.
    if (!self || m_sessionID != sessionID || m_inFlight != values) {
        if (failure)
            qCInfo(lcNoteDetail).noquote() << u"details save session=%1 failed: %2"_s.arg(sessionID, *failure);
        co_return;
    }
    m_inFlight.reset();
    m_saving = false;
    // The submitted values, not those of now: an edit made meanwhile still
    // needs saving.
    if (failure)
        m_failure = failure;
    else
        m_baseline = values;
    Q_EMIT changed();
}

void RecordingDetailsForm::showValues()
{
    m_form->setValues(m_values);
}

} // namespace orvane
