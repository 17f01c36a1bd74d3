#pragma once

#include "OrvaneClient/Templates/CategoryCarrying.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"

#include <QList>
#include <QString>

namespace orvane {

// One titled group of the template chooser.
template <CategoryCarrying T>
struct TemplateChooserSection {
    QString title;
    QList<T> templates;

    friend bool operator==(const TemplateChooserSection&, const TemplateChooserSection&) = default;
};

// The chooser's sections: one per category in category order, then "Andre"
// for the templates without one; templates keep their input order.
struct TemplateChooserSections {
    template <CategoryCarrying T>
    static QList<TemplateChooserSection<T>> sections(const QList<T>& templates)
    {
        QList<TemplateChooserSection<T>> result;
        for (const QString& category : TemplateCategoryPresentation::orderedCategories(templates)) {
            TemplateChooserSection<T> section{title(category), {}};
            for (const T& t : templates) {
                if (t.category && TemplateCategoryPresentation::key(*t.category) == category)
                    section.templates.append(t);
            }
            if (!section.templates.isEmpty())
                result.append(std::move(section));
        }
        TemplateChooserSection<T> uncategorised{otherTitle(), {}};
        for (const T& t : templates) {
            if (!t.category)
                uncategorised.templates.append(t);
        }
        if (!uncategorised.templates.isEmpty())
            result.append(std::move(uncategorised));
        return result;
    }

    // A known category's label, else the category with each word capitalised.
    static QString title(const QString& category);
    // "Andre".
    static QString otherTitle();
};

} // namespace orvane
