#pragma once

#include "Forms/SchemaFormModel.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NotesStore;

// The input fields that the templates of a session's notes ask for, filled
// in while this application records the session and saved with the session.
// What is edited is compared with a baseline (the values as last loaded or
// saved) to tell whether anything needs saving. An edit is never left
// behind: what is unsaved when the pane leaves the session is saved then, as
// a typed title is. Main thread only.
class RecordingDetailsForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a note detail pane")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    Q_PROPERTY(orvane::SchemaFormModel* fields READ fields CONSTANT)

public:
    explicit RecordingDetailsForm(NotesStore& store, QObject* parent = nullptr);

    const QList<SchemaFieldEntry>& schema() const { return m_schema; }
    const QMap<QString, FieldValue>& values() const { return m_values; }
    const QMap<QString, FieldValue>& baseline() const { return m_baseline; }
    // The "Detaljer" group shows only with a schema.
    bool shown() const { return !m_schema.isEmpty(); }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool hasUnsavedChanges() const { return m_values != m_baseline; }
    bool saving() const { return m_saving; }
    // Why the last save failed, until the next edit or save; empty otherwise.
    QString saveError() const { return m_failure.value_or(QString()); }
    // The form that edits the values, with the composer's controls.
    SchemaFormModel* fields() const { return m_form; }

    // An edit of one field as its control makes it: a text as typed, the
    // empty text removing the value.
    void setText(const QString& key, const QString& text);
    // An empty value removes the key.
    void setValue(const QString& key, const FieldValue& value);

    // Loads the schema and the session's values. Quietly keeps what it had
    // when the session cannot be fetched; values the user changed and did
    // not save yet stay as edited.
    QCoro::Task<void> load(QString sessionID);
    // "Lagre detaljer": saves the values as they are now.
    Q_INVOKABLE void save();
    QCoro::Task<void> saveValues(QMap<QString, FieldValue> values);
    // The pane leaves the session: the field being edited hands over its
    // text, and whatever is unsaved and not being saved already is saved on
    // this session.
    void saveBeforeLeaving();
    // Another session: the form of the last one is dropped, so that its
    // values are never saved into this one.
    void takeUp(const QString& sessionID);

    // The values fresh from the server with the user's unsaved edits
    // (whatever differs from the old baseline) laid over them.
    static QMap<QString, FieldValue> keepingEdits(const QMap<QString, FieldValue>& edited,
                                                  const QMap<QString, FieldValue>& baseline,
                                                  const QMap<QString, FieldValue>& fresh);

Q_SIGNALS:
    void changed();
    // The view ends the edit in progress, so that its text is in the values.
    void commitRequested();

private:
    void showValues();

    NotesStore& m_store;
    QString m_sessionID;
    QList<SchemaFieldEntry> m_schema;
    QMap<QString, FieldValue> m_values;
    QMap<QString, FieldValue> m_baseline;
    bool m_saving = false;
    // The values of the save in flight.
    std::optional<QMap<QString, FieldValue>> m_inFlight;
    std::optional<QString> m_failure;
    bool m_expanded = false;
    SchemaFormModel* m_form;
};

} // namespace orvane
