/*
 * Presents a schema's fields as a flat list, one row per field, joined by key to a separate map of
 * stored values. Edits from the form go through write(), which updates the map, refreshes the row
 * and emits valuesEdited, whereas setValues replaces the map and only refreshes the rows. Date
 * text that can't be parsed never reaches the map: it is kept by key in m_rejectedDates and shown
 * as a hint. What a row displays is derived from the field and the map on each data() call.
 */
#include "Forms/SchemaFormModel.h"

#include "OrvaneClient/Templates/SchemaFieldDates.h"
#include "OrvaneClient/Templates/SchemaFieldGrouping.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

const QString dash = u"\u2013"_s;

QString kindOf(SchemaField::FieldType type)
{
    return SchemaField::rawValue(type);
}

} // namespace

SchemaFormModel::SchemaFormModel(QObject* parent) : QAbstractListModel(parent) {}

void SchemaFormModel::setSchema(const QList<SchemaFieldEntry>& schema)
{
    // Basic rows come before advanced ones, and DividerRole relies on that order to find where a
    // group starts.
    QList<SchemaFieldEntry> rows = SchemaFieldGrouping::basicEntries(schema);
    rows.append(SchemaFieldGrouping::advancedEntries(schema));
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    // Hints are dropped with the old rows, but the values stay, so a key present in both schemas
    // keeps its value.
    m_rejectedDates.clear();
    endResetModel();
    Q_EMIT rowsChanged();
}

// Does not emit valuesEdited, so an owner that answers that signal by passing the values back
// starts no loop.
void SchemaFormModel::setValues(QMap<QString, FieldValue> values)
{
    if (values == m_values)
        return;
    m_values = std::move(values);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void SchemaFormModel::setEmptyDateShowsToday(bool shows)
{
    if (shows == m_emptyDateShowsToday)
        return;
    // Every row is refreshed because the flag changes what DateTextRole returns. Showing today
    // stores nothing.
    m_emptyDateShowsToday = shows;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

bool SchemaFormModel::hasBasic() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const SchemaFieldEntry& e) { return !e.field.isAdvanced(); });
}

bool SchemaFormModel::hasAdvanced() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const SchemaFieldEntry& e) { return e.field.isAdvanced(); });
}

// Only the flag changes here: advanced rows stay in the model and in rowCount() either way.
void SchemaFormModel::setShowAdvanced(bool shown)
{
    if (shown == m_showAdvanced)
        return;
    m_showAdvanced = shown;
    Q_EMIT showAdvancedChanged();
}

// Does no range check, so row must already be valid. No entry in the map means the field is unset.
std::optional<FieldValue> SchemaFormModel::valueAt(int row) const
{
    const auto found = m_values.constFind(m_rows[row].key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void SchemaFormModel::write(int row, std::optional<FieldValue> value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // An unchanged value ends here, before the hint is removed and without any signal. pickDay()
    // has to allow for that.
    if (valueAt(row) == value)
        return;
    const QString& key = m_rows[row].key;
    m_rejectedDates.remove(key);
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT valuesEdited();
}

void SchemaFormModel::setText(int row, const QString& text)
{
    // Empty text removes the key instead of storing an empty string.
    write(row, text.isEmpty() ? std::nullopt : std::optional(FieldValue::string(text)));
}

void SchemaFormModel::setTokens(int row, const QStringList& tokens)
{
    write(row, tokens.isEmpty() ? std::nullopt : std::optional(FieldValue::stringArray(tokens)));
}

void SchemaFormModel::chooseIndex(int row, int index)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Built from the value before the change, so index refers to the same list that ChoicesRole
    // gave out. Index 0 is the dash and clears the field, as does an index out of range.
    const QStringList offered = choices(m_rows[row].field, valueAt(row));
    if (index <= 0 || index >= offered.size()) {
        write(row, std::nullopt);
        return;
    }
    write(row, FieldValue::string(offered[index]));
}

bool SchemaFormModel::setDateText(int row, const QString& text)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const std::optional<QDate> day = parseDayText(text);
    if (!day) {
        // Blank text records no hint and does not clear the stored day.
        if (!text.trimmed().isEmpty())
            m_rejectedDates.insert(m_rows[row].key, text.trimmed());
        // The field shows the stored day again.
        Q_EMIT dataChanged(index(row), index(row));
        return false;
    }
    pickDay(row, day->year(), day->month(), day->day());
    return true;
}

void SchemaFormModel::pickDay(int row, int year, int month, int day)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QDate picked(year, month, day);
    if (!picked.isValid())
        return;
    // Must come before write(), which returns early when the same day is picked again and would
    // leave the hint standing.
    const bool hadHint = m_rejectedDates.remove(m_rows[row].key) > 0;
    // A calendar day, stored as that day whatever the time zone.
    write(row, FieldValue::string(SchemaFieldDates::string(picked)));
    // The same day again stores nothing, but the hint still goes.
    if (hadHint)
        Q_EMIT dataChanged(index(row), index(row));
}

QStringList SchemaFormModel::choices(const SchemaField& field, const std::optional<FieldValue>& value)
{
    QStringList offered{dash};
    offered.append(field.options.value_or(QStringList()));
    const QString stored = textOf(value);
    // A stored value outside the options is appended so it can still be shown. Options A and B
    // with C stored give –, A, B, C, and once A is chosen C is gone. The dash is left out of the
    // search, so a stored "–" counts as a value of its own.
    if (!stored.isEmpty() && !offered.mid(1).contains(stored))
        offered.append(stored);
    return offered;
}

QString SchemaFormModel::textOf(const std::optional<FieldValue>& value)
{
    if (value && value->asString())
        return *value->asString();
    return {};
}

QStringList SchemaFormModel::tokensOf(const std::optional<FieldValue>& value)
{
    if (value && value->asStringArray())
        return *value->asStringArray();
    return {};
}

// An unset or unreadable value falls back to today, which decides the year and month the calendar
// roles report.
QDate SchemaFormModel::dayOf(const std::optional<FieldValue>& value, QDate today)
{
    if (value && value->asString()) {
        if (const auto day = SchemaFieldDates::day(*value->asString()))
            return *day;
    }
    return today;
}

QString SchemaFormModel::dayText(QDate day)
{
    return day.toString(u"dd.MM.yyyy");
}

std::optional<QDate> SchemaFormModel::parseDayText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const auto iso = SchemaFieldDates::day(trimmed))
        return iso;
    // Four digits of year, so that "15.12.26" is not taken for the year 26.
    static const QRegularExpression dotted(u"^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"_s);
    const QRegularExpressionMatch match = dotted.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    // Captures are day, month, year: "5.3.2024" becomes QDate(2024, 3, 5). The pattern alone would
    // accept "31.2.2024", and the validity check turns it down.
    const QDate day(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString SchemaFormModel::dateHint(const QString& rejected)
{
    return tr("«%1» er ikke en gyldig dato. Skriv den som dd.mm.åååå. Datoen er ikke endret.").arg(rejected);
}

QString SchemaFormModel::dateShown(const std::optional<FieldValue>& value) const
{
    if (value && value->asString() && SchemaFieldDates::day(*value->asString()))
        return dayText(*SchemaFieldDates::day(*value->asString()));
    // With the flag set, today also replaces stored text that is not a day.
    if (m_emptyDateShowsToday)
        return dayText(m_today());
    // Stored text that is no day shows as it is stored.
    return textOf(value);
}

int SchemaFormModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SchemaFormModel::data(const QModelIndex& index, int role) const
{
    // Guards the unchecked m_rows access here and in valueAt().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const SchemaFieldEntry& entry = m_rows[row];
    switch (role) {
    case KeyRole:
        return entry.key;
    case KindRole:
        return kindOf(entry.field.type);
    case LabelRole:
        return entry.field.label;
    case OptionalRole:
        return !entry.field.isRequired();
    case PlaceholderRole:
        if (entry.field.type == SchemaField::FieldType::array)
            return entry.field.placeholder.value_or(u"Skriv inn, skill med komma"_s);
        return entry.field.placeholder.value_or(QString());
    case AdvancedRole:
        return entry.field.isAdvanced();
    case DividerRole:
        // The first row of each group stands without a divider.
        return row > 0 && m_rows[row - 1].field.isAdvanced() == entry.field.isAdvanced();
    case ChoicesRole:
        return choices(entry.field, valueAt(row));
    case ChoiceIndexRole: {
        const QString text = textOf(valueAt(row));
        if (text.isEmpty())
            return 0;
        // The search starts at 1 to skip the dash. choices() has added the stored text if it was
        // missing, so a match is found.
        return int(choices(entry.field, valueAt(row)).indexOf(text, 1));
    }
    case TextRole:
        return textOf(valueAt(row));
    case TokensRole:
        return tokensOf(valueAt(row));
    case DateTextRole:
        return dateShown(valueAt(row));
    case DateHintRole: {
        const auto rejected = m_rejectedDates.constFind(entry.key);
        return rejected == m_rejectedDates.constEnd() ? QString() : dateHint(*rejected);
    }
    case CalendarYearRole:
        return dayOf(valueAt(row), m_today()).year();
    case CalendarMonthRole:
        return dayOf(valueAt(row), m_today()).month();
    case StoredDayKeyRole: {
        const QString text = textOf(valueAt(row));
        const auto day = SchemaFieldDates::day(text);
        // Built the same way as CalendarMonth::dayKey, so the two compare directly: 5 March 2024
        // is 20240000 + 300 + 5 = 20240305. 0 means no stored day, even when today is displayed.
        return day ? day->year() * 10000 + day->month() * 100 + day->day() : 0;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> SchemaFormModel::roleNames() const
{
    return {{KeyRole, "fieldKey"},
            {KindRole, "kind"},
            {LabelRole, "label"},
            {OptionalRole, "isOptional"},
            {PlaceholderRole, "placeholder"},
            {AdvancedRole, "isAdvanced"},
            {DividerRole, "hasDivider"},
            {ChoicesRole, "choices"},
            {ChoiceIndexRole, "choiceIndex"},
            {TextRole, "textValue"},
            {TokensRole, "tokens"},
            {DateTextRole, "dateText"},
            {DateHintRole, "dateHint"},
            {CalendarYearRole, "calendarYear"},
            {CalendarMonthRole, "calendarMonth"},
            {StoredDayKeyRole, "storedDayKey"}};
}

} // namespace orvane
