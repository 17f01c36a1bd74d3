#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// The form of the input fields of the chosen templates: one row per field
// that a form can take (the basic ones, then those behind "Mer kontekst"),
// each edit written straight into the value map of the host that owns the
// form. Keys of the map that no row shows are never touched.
class SchemaFormModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each composition view model owns its form.")
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)
    Q_PROPERTY(bool hasBasic READ hasBasic NOTIFY rowsChanged)
    Q_PROPERTY(bool hasAdvanced READ hasAdvanced NOTIFY rowsChanged)
    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        LabelRole,
        OptionalRole,
        PlaceholderRole,
        AdvancedRole,
        DividerRole,
        ChoicesRole,
        ChoiceIndexRole,
        TextRole,
        TokensRole,
        DateTextRole,
        DateHintRole,
        CalendarYearRole,
        CalendarMonthRole,
        StoredDayKeyRole,
    };

    using Today = std::function<QDate()>;

    explicit SchemaFormModel(QObject* parent = nullptr);

    // The day a date field without a readable value shows; the system's
    // date unless a test sets it.
    void setToday(Today today) { m_today = std::move(today); }
    QDate today() const { return m_today(); }
    // Whether a date field without a readable day shows today. A host that
    // fills its date fields beforehand shows the day it stores; one that
    // edits stored values only turns this off, so that no day shows that
    // is not stored.
    void setEmptyDateShowsToday(bool shows);

    // Keeps the map; rows follow the schema's grouping and order.
    void setSchema(const QList<SchemaFieldEntry>& schema);
    const QList<SchemaFieldEntry>& rows() const { return m_rows; }
    const QMap<QString, FieldValue>& values() const { return m_values; }
    // Replaces the map as the host decided (prefill, date defaults); no
    // valuesEdited() follows.
    void setValues(QMap<QString, FieldValue> values);

    bool isEmpty() const { return m_rows.isEmpty(); }
    bool hasBasic() const;
    bool hasAdvanced() const;
    bool showAdvanced() const { return m_showAdvanced; }
    void setShowAdvanced(bool shown);

    // The edits of the controls, by row. An empty text or list removes the
    // key; a text is kept as typed.
    Q_INVOKABLE void setText(int row, const QString& text);
    Q_INVOKABLE void setTokens(int row, const QStringList& tokens);
    // Index 0 is the dash: no value.
    Q_INVOKABLE void chooseIndex(int row, int index);
    // A day typed as "d.M.yyyy" (or "yyyy-MM-dd") is stored as that calendar
    // day. Text that names no day stores nothing and leaves a hint under the
    // field until the next day is stored there; the field shows the stored
    // day again once the user leaves it. Empty text changes nothing.
    Q_INVOKABLE bool setDateText(int row, const QString& text);
    // A day chosen in the calendar; the month counts from 1.
    Q_INVOKABLE void pickDay(int row, int year, int month, int day);

    // The dash, then the options; a stored text among none of them is
    // offered last, so the picker still shows what is stored.
    static QStringList choices(const SchemaField& field, const std::optional<FieldValue>& value);
    static QString textOf(const std::optional<FieldValue>& value);
    static QStringList tokensOf(const std::optional<FieldValue>& value);
    // The stored day, else today.
    static QDate dayOf(const std::optional<FieldValue>& value, QDate today);
    static QString dayText(QDate day);
    static std::optional<QDate> parseDayText(const QString& text);
    static QString dateHint(const QString& rejected);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void rowsChanged();
    void showAdvancedChanged();
    // The user changed a value.
    void valuesEdited();

private:
    std::optional<FieldValue> valueAt(int row) const;
    void write(int row, std::optional<FieldValue> value);

    QList<SchemaFieldEntry> m_rows;
    QString dateShown(const std::optional<FieldValue>& value) const;

    QMap<QString, FieldValue> m_values;
    // The rejected entry of a date field, by key.
    QHash<QString, QString> m_rejectedDates;
    bool m_showAdvanced = false;
    bool m_emptyDateShowsToday = true;
    Today m_today = [] { return QDate::currentDate(); };
};

} // namespace orvane
