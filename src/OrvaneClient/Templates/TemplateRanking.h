#pragma once

#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>
#include <QLocale>

namespace orvane {

class CaseInsensitiveCollator;

// The display order of the user's templates: favourites, then the most
// recently used, then the most used, then by name in the user's language.
struct TemplateRanking {
    // A stable sort: templates that tie keep their input order.
    static QList<UserTemplate> ranked(const QList<UserTemplate>& templates, const QLocale& locale = QLocale());
    // Whether a goes before b; names compare with the given collator.
    static bool areInIncreasingOrder(const UserTemplate& a, const UserTemplate& b, const CaseInsensitiveCollator& names);
};

} // namespace orvane
