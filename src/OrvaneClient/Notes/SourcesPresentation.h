#pragma once

#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaField.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/SessionInput.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orvane {

// The rows of a session's sources panel: its audio recordings ("Opptak") and
// the template fields the user filled in ("Felter").
struct SourcesPresentation {
    struct RecordingRow {
        QString id;
        QString title;
        // None below one second.
        std::optional<QString> durationText;
        StatusBadge badge;
        std::optional<QString> languageBadge;
        bool canDownload = false;
        std::optional<QString> purgedNotice;

        friend bool operator==(const RecordingRow&, const RecordingRow&) = default;
    };

    struct FieldRow {
        QString key;
        QString label;
        QString value;

        friend bool operator==(const FieldRow&, const FieldRow&) = default;
    };

    struct SessionSources {
        QList<RecordingRow> recordings;
        QList<FieldRow> fields;

        bool isEmpty() const { return recordings.isEmpty() && fields.isEmpty(); }

        friend bool operator==(const SessionSources&, const SessionSources&) = default;
    };

    static inline const QString purgedNoticeText =
        QStringLiteral("Lydfilen er slettet etter lagringsperioden – transkriptet er beholdt");

    // The merged schema of the templates the session's notes were written with.
    static QList<SchemaFieldEntry> templatesInUse(const QList<std::optional<QString>>& templateIDs,
                                                  const QList<UserTemplate>& templates);
    static SessionSources sessionSources(const QList<SessionInput>& inputs,
                                         const std::optional<QMap<QString, FieldValue>>& fieldValues,
                                         const QList<SchemaFieldEntry>& templates);
    static RecordingRow recordingRow(const SessionInput& input);
    // Schema fields first, in schema order; then the values no schema
    // describes, by key.
    static QList<FieldRow> fieldRows(const QMap<QString, FieldValue>& values, const QList<SchemaFieldEntry>& entries);
    static QString displayValue(const FieldValue& value, std::optional<SchemaField::FieldType> type);
};

} // namespace orvane
