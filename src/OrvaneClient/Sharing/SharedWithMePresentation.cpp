/*
 * Turns a shared note's optional fields into the texts and symbol name of a list row. row picks
 * the title and the note title beneath it, while subtitle joins the text chosen by originText with
 * a date text the caller has already formatted. The functions are static and keep no state, so
 * they can be called in any order.
 */
#include "OrvaneClient/Sharing/SharedWithMePresentation.h"

#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>

namespace orvane {

SharedWithMePresentation::Row SharedWithMePresentation::row(const SharedNoteItem& item)
{
    if (item.sessionTitle) {
        std::optional<QString> subtitle;
        // Equal titles would read as a duplicate: session "Plan" with note "Plan" gives no
        // subtitle, while note "Budget" is shown beneath "Plan".
        if (item.noteTitle && !WireText::canonicallyEqual(*item.noteTitle, *item.sessionTitle))
            subtitle = item.noteTitle;
        return {item.noteID, *item.sessionTitle, subtitle};
    }
    return {item.noteID, title(std::nullopt, item.noteTitle), std::nullopt};
}

QString SharedWithMePresentation::title(const std::optional<QString>& sessionTitle, const std::optional<QString>& noteTitle)
{
    if (sessionTitle)
        return *sessionTitle;
    // Only an absent note title gets the placeholder; an empty one is returned as it is.
    return noteTitle.value_or(QCoreApplication::translate("SharedWithMePresentation", "Uten tittel"));
}

QString SharedWithMePresentation::originText(const ShareTargetType& shareType, const std::optional<QString>& sharedByName,
                                             const std::optional<QString>& groupName)
{
    if (shareType.kind() == ShareTargetType::organisation)
        return QCoreApplication::translate("SharedWithMePresentation", "Delt med organisasjonen");
    // A group share without a usable group name falls through to the sharer and then to the
    // general text, so a group name of spaces with sharer "A" gives "Delt av A".
    if (shareType.kind() == ShareTargetType::group && groupName) {
        if (const auto group = trimmedNonEmpty(*groupName))
            return QCoreApplication::translate("SharedWithMePresentation", "Via gruppen %1").arg(*group);
    }
    if (sharedByName) {
        if (const auto name = trimmedNonEmpty(*sharedByName))
            return QCoreApplication::translate("SharedWithMePresentation", "Delt av %1").arg(*name);
    }
    return QCoreApplication::translate("SharedWithMePresentation", "Delt med deg");
}

QString SharedWithMePresentation::subtitle(const SharedNoteItem& item, const QString& dateText)
{
    const QString origin = originText(item.shareType, item.sharedByName, item.groupName);
    if (dateText.isEmpty())
        return origin;
    return origin + QStringLiteral(" \u00b7 ") + dateText;
}

QString SharedWithMePresentation::symbolName(const ShareTargetType& shareType)
{
    switch (shareType.kind()) {
    case ShareTargetType::organisation:
        return QStringLiteral("building.2");
    case ShareTargetType::group:
        return QStringLiteral("person.2");
    // Every kind besides organisation and group, unknown ones included, shares the person symbol.
    default:
        break;
    }
    return QStringLiteral("person");
}

std::optional<QString> SharedWithMePresentation::trimmedNonEmpty(const QString& text)
{
    QString trimmed = WireText::trimmedWhitespace(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace orvane
