/*
 * Holds titled card groups as a flat list model and builds the card maps that the views read. A
 * new list is compared with the old one by position: differing rows are updated in place, then a
 * surplus tail is removed or a missing one added. Each change of length sits between its begin and
 * end calls, which attached views need to stay in step.
 */
#include "Compose/TemplateSectionsModel.h"

#include "OrvaneClient/Templates/TemplateCompatibility.h"

using namespace Qt::StringLiterals;

namespace orvane {

TemplateSectionsModel::TemplateSectionsModel(QObject* parent) : QAbstractListModel(parent) {}

// Rows are matched by index, not by title. Going from A, B, C to A, X keeps 2 rows: row 0 is
// skipped, row 1 reports dataChanged and row 2 is removed.
void TemplateSectionsModel::setSections(QList<Section> sections)
{
    const int before = count();
    const int kept = int(std::min(m_sections.size(), sections.size()));
    for (int row = 0; row < kept; ++row) {
        if (m_sections[row] == sections[row])
            continue;
        m_sections[row] = sections[row];
        Q_EMIT dataChanged(index(row), index(row));
    }
    // kept is the smaller of the two sizes, so at most one of the removal and the insertion runs.
    if (before > kept) {
        beginRemoveRows({}, kept, before - 1);
        m_sections.resize(kept);
        endRemoveRows();
    }
    if (sections.size() > kept) {
        beginInsertRows({}, kept, int(sections.size()) - 1);
        for (qsizetype row = kept; row < sections.size(); ++row)
            m_sections.append(sections[row]);
        endInsertRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

int TemplateSectionsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TemplateSectionsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Section& section = m_sections[index.row()];
    switch (role) {
    case TitleRole:
        return section.title;
    case CardsRole:
        return section.cards;
    default:
        return {};
    }
}

QHash<int, QByteArray> TemplateSectionsModel::roleNames() const
{
    return {{TitleRole, "title"}, {CardsRole, "cards"}};
}

QVariantMap TemplateSectionsModel::userCard(const UserTemplate& t)
{
    // An absent icon leaves "icon" empty while "symbol" gets the fallback, so a view can still
    // tell that none was set.
    return {{u"templateID"_s, t.id},
            {u"name"_s, t.name},
            {u"description"_s, t.description.value_or(QString())},
            {u"icon"_s, t.icon.value_or(QString())},
            {u"symbol"_s, t.icon.value_or(u"doc.text"_s)},
            {u"category"_s, t.category.value_or(QString())},
            {u"isFavorite"_s, t.isFavorite}};
}

QVariantMap TemplateSectionsModel::libraryCard(const LibraryTemplate& t)
{
    // Decides both the flag and the hint, so a card that refuses audio carries the reason in place
    // of its description.
    const bool acceptsAudio = TemplateCompatibility::acceptsAudio(t);
    return {{u"templateID"_s, t.id},
            {u"name"_s, t.name},
            {u"description"_s, t.description.value_or(QString())},
            {u"category"_s, t.category.value_or(QString())},
            {u"isInCollection"_s, t.isInCollection},
            {u"acceptsAudio"_s, acceptsAudio},
            {u"hint"_s, acceptsAudio ? t.description.value_or(QString())
                                     : tr("Denne malen tar ikke opptak som kilde, så den kan ikke brukes fra Orvane.")}};
}

} // namespace orvane
