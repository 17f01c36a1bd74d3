#include "OrvaneClient/Templates/TemplateRanking.h"

#include "OrvaneClient/Templates/CaseInsensitiveCollator.h"
#include "OrvaneClient/Wire/WireText.h"

#include <algorithm>

namespace orvane {

bool TemplateRanking::areInIncreasingOrder(const UserTemplate& a, const UserTemplate& b, const CaseInsensitiveCollator& names)
{
    if (a.isFavorite != b.isFavorite)
        return a.isFavorite;
    // Timestamps as the back-end writes them sort as text; a template never
    // used (no timestamp, the empty text) comes after every used one.
    const QString aUsed = a.lastUsedAt.value_or(QString());
    const QString bUsed = b.lastUsedAt.value_or(QString());
    if (WireText::codePointLess(bUsed, aUsed))
        return true;
    if (WireText::codePointLess(aUsed, bUsed))
        return false;
    if (a.useCount != b.useCount)
        return a.useCount > b.useCount;
    return names.less(a.name, b.name);
}

QList<UserTemplate> TemplateRanking::ranked(const QList<UserTemplate>& templates, const QLocale& locale)
{
    const CaseInsensitiveCollator names(locale);
    QList<UserTemplate> result = templates;
    std::stable_sort(result.begin(), result.end(),
                     [&](const UserTemplate& a, const UserTemplate& b) { return areInIncreasingOrder(a, b, names); });
    return result;
}

} // namespace orvane
