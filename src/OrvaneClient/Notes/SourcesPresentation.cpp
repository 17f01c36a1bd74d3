/*
 * Turns a session's inputs and field values into display rows. sessionSources walks the inputs
 * once, collecting the recording rows and the field keys that inputs already cover. The values
 * left after removing those keys go to fieldRows together with the merged schema entries, which
 * templatesInUse can supply. Rows hold finished text, and a field value that renders as empty gets
 * no row.
 */
#include "OrvaneClient/Notes/SourcesPresentation.h"

#include "OrvaneClient/Presentation/StatusPresentation.h"
#include "OrvaneClient/Templates/SchemaFieldDates.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

std::optional<QString> durationText(qint64 totalDurationMs)
{
    // Also catches negative totals.
    if (totalDurationMs < 1000)
        return std::nullopt;
    // Division truncates, so a started second is not counted: 65999 ms gives "1:05".
    const qint64 seconds = (totalDurationMs / 1000) % 60;
    if (totalDurationMs < 3'600'000)
        return u"%1:%2"_s.arg(QString::number(totalDurationMs / 60'000), QString::number(seconds).rightJustified(2, u'0'));
    // Hours are neither padded nor wrapped: 3725000 ms gives "1:02:05".
    return u"%1:%2:%3"_s.arg(QString::number(totalDurationMs / 3'600'000),
                             QString::number((totalDurationMs / 60'000) % 60).rightJustified(2, u'0'),
                             QString::number(seconds).rightJustified(2, u'0'));
}

std::optional<QString> languageBadge(const std::optional<QString>& language)
{
    // "auto" in any letter case names no language, so it gets no badge.
    if (!language || language->isEmpty() || language->toLower() == u"auto"_s)
        return std::nullopt;
    return language->toUpper();
}

// Keys in the order of their Unicode scalar values; UTF-16 order differs for
// characters above the basic plane.
bool scalarLess(const QString& a, const QString& b)
{
    // U+FF5E must sort before U+1F600, yet its UTF-16 unit is greater than the surrogate 0xD83D
    // that starts the other; comparing UCS-4 values avoids this.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QString rendered(const FieldValue& value, std::optional<SchemaField::FieldType> type)
{
    if (const QStringList* items = value.asStringArray())
        return items->join(u", "_s);
    // The dereference relies on a value that is not a list being a string.
    const QString text = *value.asString();
    if (value.isEmpty())
        return QString();
    // Text that does not parse as a day falls through and is shown as entered.
    if (type == SchemaField::FieldType::date) {
        if (const std::optional<QDate> day = SchemaFieldDates::day(text)) {
            // A fixed locale keeps month names Norwegian whatever the system language is.
            static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
            return norwegian.toString(*day, u"d. MMMM yyyy"_s);
        }
    }
    return text;
}

} // namespace

QList<SchemaFieldEntry> SourcesPresentation::templatesInUse(const QList<std::optional<QString>>& templateIDs,
                                                            const QList<UserTemplate>& templates)
{
    // Empty IDs are skipped and repeated ones collapse, so a template used by several notes is
    // merged once.
    QSet<QString> inUse;
    for (const std::optional<QString>& id : templateIDs)
        if (id)
            inUse.insert(*id);
    QList<UserTemplate> kept;
    // The kept templates follow the order of the templates argument, not that of the IDs.
    std::copy_if(templates.cbegin(), templates.cend(), std::back_inserter(kept),
                 [&](const UserTemplate& t) { return inUse.contains(t.id); });
    return TemplateSchemaMerge::mergedEntries(kept);
}

SourcesPresentation::SessionSources
SourcesPresentation::sessionSources(const QList<SessionInput>& inputs,
                                    const std::optional<QMap<QString, FieldValue>>& fieldValues,
                                    const QList<SchemaFieldEntry>& templates)
{
    QSet<QString> keysFromInputs;
    SessionSources sources;
    for (const SessionInput& input : inputs) {
        // The key is noted before the audio check, so inputs of every kind suppress the field
        // value with the same key.
        if (input.fieldKey)
            keysFromInputs.insert(*input.fieldKey);
        // Inputs without a kind read as unknown: not audio.
        const PrimaryInputKind::Case kind = input.kind().kind();
        if (kind == PrimaryInputKind::recording || kind == PrimaryInputKind::audioFile)
            sources.recordings.append(recordingRow(input));
    }
    // Values that arrived as inputs are shown as those inputs.
    QMap<QString, FieldValue> values = fieldValues.value_or(QMap<QString, FieldValue>{});
    // Must run before fieldRows, which would otherwise show these values as fields.
    values.removeIf([&](const auto& entry) { return keysFromInputs.contains(entry.key()); });
    sources.fields = fieldRows(values, templates);
    return sources;
}

SourcesPresentation::RecordingRow SourcesPresentation::recordingRow(const SessionInput& input)
{
    const InputStatus::Case status = input.status.kind();
    // The initialisers are positional and must follow the member order of RecordingRow.
    return RecordingRow{
        input.id,
        input.title.value_or(QCoreApplication::translate("SourcesPresentation", "Opptak")),
        durationText(input.totalDurationMs),
        StatusPresentation::inputBadge(input.status),
        languageBadge(input.language),
        status == InputStatus::transcribed || status == InputStatus::completed,
        status == InputStatus::purged ? std::optional(purgedNoticeText) : std::nullopt,
    };
}

QList<SourcesPresentation::FieldRow> SourcesPresentation::fieldRows(const QMap<QString, FieldValue>& values,
                                                                    const QList<SchemaFieldEntry>& entries)
{
    // A working copy is used up by the schema pass: what remains in it afterwards is what no entry
    // described, and a second entry with the same key finds nothing.
    QMap<QString, FieldValue> left = values;
    QList<FieldRow> rows;
    for (const SchemaFieldEntry& entry : entries) {
        const auto it = left.constFind(entry.key);
        if (it == left.cend())
            continue;
        const QString text = rendered(*it, entry.field.type);
        // Erased even when the text is empty, so that the key does not return among the rest; the
        // iterator is not used after this.
        left.erase(it);
        if (!text.isEmpty())
            rows.append(FieldRow{entry.key, entry.field.label, text});
    }
    // QMap yields its keys in QString order, so they are sorted again by scalar value.
    QStringList rest = left.keys();
    std::sort(rest.begin(), rest.end(), scalarLess);
    for (const QString& key : rest) {
        // Without a schema there is no type, so a date stays as entered and the key doubles as the
        // label.
        const QString text = rendered(left.value(key), std::nullopt);
        if (!text.isEmpty())
            rows.append(FieldRow{key, key, text});
    }
    return rows;
}

QString SourcesPresentation::displayValue(const FieldValue& value, std::optional<SchemaField::FieldType> type)
{
    return rendered(value, type);
}

} // namespace orvane
