#include "OrvaneClient/Templates/TemplateChooserSections.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

QString TemplateChooserSections::title(const QString& category)
{
    return TemplateCategoryPresentation::label(category).value_or(WireText::capitalisedWords(category));
}

QString TemplateChooserSections::otherTitle()
{
    return QStringLiteral("Andre");
}

} // namespace orvane
