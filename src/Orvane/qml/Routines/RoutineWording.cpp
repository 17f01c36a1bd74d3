/*
 * Builds the Norwegian texts of the routine views from plain values, keeping no state. A summary
 * is made by turning the routine's template and folder ids into names and handing those to the
 * shared sentence builder. Values from QML arrive as variants and are first reduced to optional
 * text.
 */
#include "Routines/RoutineWording.h"

#include "OrvaneClient/Routines/RoutineSummary.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {
// A missing value and an empty text stay distinct: an empty string comes out as text, which is why
// templateSymbol() tests for emptiness too.
std::optional<QString> optionalText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}
} // namespace

QStringList RoutineWording::templateNames(const QStringList& templateIDs, const QList<UserTemplate>& templates)
{
    QStringList names;
    // An id without a template is skipped, so the result can be shorter than the input: of a, b
    // and c with b unknown, the names of a and c remain. A repeated id gives its name twice.
    for (const QString& id : templateIDs) {
        const auto found = std::find_if(templates.begin(), templates.end(), [&id](const UserTemplate& t) { return t.id == id; });
        if (found != templates.end())
            names << found->name;
    }
    return names;
}

std::optional<QString> RoutineWording::folderName(const std::optional<QString>& folderID, const QList<Folder>& folders)
{
    if (!folderID)
        return std::nullopt;
    for (const Folder& folder : folders) {
        if (folder.id == *folderID)
            return folder.name;
    }
    // An unknown folder id gives the same answer as no id at all, so the summary words both alike.
    return std::nullopt;
}

QString RoutineWording::summary(const Routine& routine, const QList<UserTemplate>& templates, const QList<Folder>& folders)
{
    return RoutineSummary::sentence(routine, templateNames(routine.templateIDs(), templates),
                                    folderName(routine.folderID(), folders));
}

QString RoutineWording::pinHelp(bool isPinned, bool canPin)
{
    // Tested before canPin, since a pinned routine can be unpinned even when the limit is reached.
    if (isPinned)
        return u"Løsne fra panelet"_s;
    return canPin ? u"Fest som hurtigknapp i panelet"_s : u"Maks 3 festet"_s;
}

QString RoutineWording::pinMenuText(bool isPinned, bool canPin)
{
    if (isPinned)
        return u"Løsne fra panelet"_s;
    return canPin ? u"Fest i panelet"_s : u"Fest i panelet (maks 3)"_s;
}

QString RoutineWording::templateSymbol(const QVariant& icon)
{
    const std::optional<QString> name = optionalText(icon);
    return name && !name->isEmpty() ? *name : u"doc.text"_s;
}

QString RoutineWording::templateSecondLine(const QVariant& category, const QVariant& description)
{
    if (const std::optional<QString> label = TemplateCategoryPresentation::label(optionalText(category)))
        return *label;
    return optionalText(description).value_or(QString());
}

} // namespace orvane
