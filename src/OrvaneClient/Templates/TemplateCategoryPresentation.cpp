/*
 * Maps template categories to labels, display order and the dictation template. Category texts go
 * through one normalising function before they are compared, and a single table supplies both the
 * known labels and their order. Texts outside the table get no label but still take part in the
 * ordering.
 */
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"

#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

struct KnownCategory {
    QStringView key;
    const char* label;
};

// Row order is display order. Keys must be written as key() returns them, in lower case, or they
// would never match. The labels are only marked for translation here; label() looks them up on
// each call.
constexpr std::array<KnownCategory, 6> knownCategoryTable{{
    {u"meeting", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Møte")},
    {u"dictation", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Diktering")},
    {u"communication", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Kommunikasjon")},
    {u"productivity", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Produktivitet")},
    {u"specialized", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Spesialisert")},
    {u"document", QT_TRANSLATE_NOOP("TemplateCategoryPresentation", "Dokument")},
}};

bool hasKey(const std::optional<QString>& text, QStringView wanted)
{
    return text && TemplateCategoryPresentation::key(*text) == wanted;
}

} // namespace

QStringList TemplateCategoryPresentation::knownCategories()
{
    QStringList keys;
    for (const KnownCategory& known : knownCategoryTable)
        keys.append(known.key.toString());
    return keys;
}

QString TemplateCategoryPresentation::key(const QString& category)
{
    // Composing makes a letter followed by a combining accent equal to the single accented
    // character.
    return WireText::lowercased(category).normalized(QString::NormalizationForm_C);
}

std::optional<QString> TemplateCategoryPresentation::label(const std::optional<QString>& category)
{
    if (!category)
        return std::nullopt;
    const QString lowered = key(*category);
    for (const KnownCategory& known : knownCategoryTable) {
        if (lowered == known.key)
            return QCoreApplication::translate("TemplateCategoryPresentation", known.label);
    }
    return std::nullopt;
}

QStringList TemplateCategoryPresentation::orderedCategoryKeys(const QList<std::optional<QString>>& categories)
{
    QSet<QString> present;
    for (const auto& category : categories) {
        if (category)
            present.insert(key(*category));
    }
    QStringList ordered;
    for (const KnownCategory& known : knownCategoryTable) {
        const QString k = known.key.toString();
        // Removing a key also tells whether it was there, so what remains in the set afterwards is
        // exactly the unknown categories. For "Sales", "document" and "Meeting" the loop takes
        // meeting, then document, and leaves sales to be added last.
        if (present.remove(k))
            ordered.append(k);
    }
    QStringList others(present.cbegin(), present.cend());
    // A QSet iterates in no defined order, so without the sort the unknown categories could change
    // places between runs.
    std::sort(others.begin(), others.end(), &WireText::codePointLess);
    return ordered + others;
}

std::optional<UserTemplate> TemplateCategoryPresentation::dictationTemplate(const QList<UserTemplate>& templates)
{
    const QStringView dictation = u"dictation";
    for (const UserTemplate& t : templates) {
        if (hasKey(t.slug, dictation))
            return t;
    }
    // This needs its own pass: a slug match late in the list must win over a category match
    // earlier on.
    for (const UserTemplate& t : templates) {
        if (hasKey(t.category, dictation))
            return t;
    }
    return std::nullopt;
}

} // namespace orvane
