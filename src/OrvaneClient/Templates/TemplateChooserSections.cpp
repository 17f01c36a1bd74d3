/*
 * Supplies the chooser's headings: known categories use their translated label, other texts are
 * capitalised by word, and templates without a category share one translated title.
 */
#include "OrvaneClient/Templates/TemplateChooserSections.h"

#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>

namespace orvane {

QString TemplateChooserSections::title(const QString& category)
{
    return TemplateCategoryPresentation::label(category).value_or(WireText::capitalisedWords(category));
}

QString TemplateChooserSections::otherTitle()
{
    return QCoreApplication::translate("TemplateChooserSections", "Andre");
}

} // namespace orvane
