#pragma once

#include "OrvaneClient/Templates/CategoryCarrying.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// The known template categories with their labels, and the order in which
// categories are shown.
struct TemplateCategoryPresentation {
    // The known keys in display order: meeting, dictation, communication,
    // productivity, specialized, document.
    static QStringList knownCategories();
    // The label of a known category in any letter case; none for another
    // text or no category.
    static std::optional<QString> label(const std::optional<QString>& category);
    // A category as the rules compare it: lower-cased (and composed).
    static QString key(const QString& category);

    // The distinct categories, lower-cased: the known ones in table order,
    // then the others in plain text order.
    template <CategoryCarrying T>
    static QStringList orderedCategories(const QList<T>& templates)
    {
        QList<std::optional<QString>> categories;
        categories.reserve(templates.size());
        for (const T& t : templates)
            categories.append(t.category);
        return orderedCategoryKeys(categories);
    }
    static QStringList orderedCategoryKeys(const QList<std::optional<QString>>& categories);

    // The first template whose slug is "dictation", else the first whose
    // category is, in any letter case.
    static std::optional<UserTemplate> dictationTemplate(const QList<UserTemplate>& templates);
};

} // namespace orvane
