#include "NoteDetail/RecordingDetailsForm.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Notes/SourcesPresentation.h"

#include <QPointer>
#include <QSet>

namespace orvane {

RecordingDetailsForm::RecordingDetailsForm(NotesStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_form(new SchemaFormModel(this))
{
    // The form shows the session's own values only: a date the session has
    // not stored shows empty rather than as today, which would look saved.
    m_form->setEmptyDateShowsToday(false);
    connect(m_form, &SchemaFormModel::valuesEdited, this, [this] {
        m_values = m_form->values();
        Q_EMIT changed();
    });
}

void RecordingDetailsForm::takeUp(const QString& sessionID)
{
    if (m_sessionID == sessionID)
        return;
    m_sessionID = sessionID;
    m_schema.clear();
    m_values.clear();
    m_baseline.clear();
    m_saving = false;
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

QMap<QString, FieldValue> RecordingDetailsForm::keepingEdits(const QMap<QString, FieldValue>& edited,
                                                             const QMap<QString, FieldValue>& baseline,
                                                             const QMap<QString, FieldValue>& fresh)
{
    QMap<QString, FieldValue> merged = fresh;
    QSet<QString> keys(edited.keyBegin(), edited.keyEnd());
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
    m_baseline = fresh;
    m_form->setSchema(m_schema);
    showValues();
    Q_EMIT changed();
}

void RecordingDetailsForm::save()
{
    (void)saveValues(m_values);
}

QCoro::Task<void> RecordingDetailsForm::saveValues(QMap<QString, FieldValue> values)
{
    QPointer<RecordingDetailsForm> self(this);
    const QString sessionID = m_sessionID;
    m_saving = true;
    Q_EMIT changed();
    bool saved = false;
    try {
        co_await m_store.updateSessionFields(sessionID, values);
        saved = true;
    } catch (const std::exception&) {
        // Dropped: the button stays and can be pressed again.
    }
    if (!self)
        co_return;
    // The submitted values, not those of now: an edit made meanwhile still
    // needs saving.
    if (saved && m_sessionID == sessionID)
        m_baseline = values;
    m_saving = false;
    Q_EMIT changed();
}

void RecordingDetailsForm::showValues()
{
    m_form->setValues(m_values);
}

} // namespace orvane
