/*
 * Wraps the store's routine model in a sorting and filtering proxy and adds two computed roles,
 * the summary and the pin state. The source model knows nothing of these roles, so changes to
 * templates, folders or pins are announced here by hand. Pin changes also run the filter again
 * when pinned routines are left out.
 */
#include "Routines/RoutineRows.h"

#include "Routines/RoutineWording.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"

namespace orvane {

RoutineRows::RoutineRows(AppViewModel& model, Which which, QObject* parent)
    : QSortFilterProxyModel(parent),
      m_model(&model),
      m_which(which)
{
    // Must come first: the role numbers and the sort role below are looked up in the source model.
    setSourceModel(model.routinesStore().routinesModel());
    const QList<int> roles = sourceModel()->roleNames().keys();
    const int last = roles.isEmpty() ? Qt::UserRole : *std::max_element(roles.begin(), roles.end());
    // The added roles sit just above the highest source role so that they cannot collide with one.
    // If the highest were 260, the summary would be 261 and the pin state 262.
    m_summaryRole = last + 1;
    m_isPinnedRole = last + 2;
    setSortRole(sourceRole("name"));
    setDynamicSortFilter(true);
    // The proxy keeps the source order until sort() is called with a column.
    sort(0);

    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &RoutineRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RoutineRows::countChanged);
    connect(&model, &AppViewModel::pinnedRoutineIDsChanged, this, &RoutineRows::pinsChanged);
    connect(&model, &AppViewModel::foldersChanged, this, &RoutineRows::refreshDerivedRoles);
    connect(&model.templatesStore(), &TemplatesStore::userTemplatesChanged, this, &RoutineRows::refreshDerivedRoles);
}

int RoutineRows::sourceRole(const QByteArray& name) const
{
    return sourceModel()->roleNames().key(name, -1);
}

QHash<int, QByteArray> RoutineRows::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(m_summaryRole, QByteArrayLiteral("summary"));
    names.insert(m_isPinnedRole, QByteArrayLiteral("isPinned"));
    return names;
}

QVariant RoutineRows::data(const QModelIndex& index, int role) const
{
    if (role != m_summaryRole && role != m_isPinnedRole)
        return QSortFilterProxyModel::data(index, role);
    if (!m_model || !index.isValid())
        return {};
    // The proxy's row is its place after sorting and filtering, so it is mapped back before it
    // indexes the store's list. This relies on the source model having its rows in the same order
    // as routines().
    const int row = mapToSource(index).row();
    const QList<Routine>& routines = m_model->routinesStore().routines();
    if (row < 0 || row >= routines.size())
        return {};
    const Routine& routine = routines.at(row);
    if (role == m_isPinnedRole)
        return m_model->pinnedRoutineIDs().contains(routine.id);
    return RoutineWording::summary(routine, m_model->templatesStore().userTemplates(), m_model->folders());
}

bool RoutineRows::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return m_comparison.compareCaseInsensitive(left.data(sortRole()).toString(), right.data(sortRole()).toString()) < 0;
}

bool RoutineRows::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_which == Which::all || !m_model)
        return true;
    const QString id = sourceModel()->index(sourceRow, 0, sourceParent).data(sourceRole("routineID")).toString();
    return !m_model->pinnedRoutineIDs().contains(id);
}

void RoutineRows::refreshDerivedRoles()
{
    // An empty model has no first or last row to name. With five rows the range is 0 to 4.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {m_summaryRole, m_isPinnedRole});
}

void RoutineRows::pinsChanged()
{
    // Filtering comes first, so that the refresh covers the rows that remain. The full list shows
    // the same rows whatever is pinned and needs only the refresh.
    if (m_which == Which::unpinned)
        invalidateFilter();
    refreshDerivedRoles();
}

} // namespace orvane
