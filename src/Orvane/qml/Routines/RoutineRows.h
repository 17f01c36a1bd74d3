#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"

#include "OrvaneClient/Presentation/LocalizedComparison.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The organisation's routines as the routine list and the routine menu show
// them: sorted by name (the user's language, letter case ignored, equal
// names in the store's order), each with its summary sentence and whether
// it is pinned. The menu leaves the pinned ones out. Follows the store row
// by row, and the templates, folders and pins by changed rows.
class RoutineRows : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The routine views make their rows.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Which { all, unpinned };

    RoutineRows(AppViewModel& model, Which which, QObject* parent = nullptr);

    int count() const { return rowCount(); }
    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void countChanged();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int sourceRole(const QByteArray& name) const;
    void refreshDerivedRoles();
    void pinsChanged();

    QPointer<AppViewModel> m_model;
    Which m_which;
    int m_summaryRole = 0;
    int m_isPinnedRole = 0;
    LocalizedComparison m_comparison;
};

} // namespace orvane
