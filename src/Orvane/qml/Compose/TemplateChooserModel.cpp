/*
 * Turns a flat list of user templates into sectioned cards for the grid and keeps the chosen ids
 * beside them. New templates are grouped, mapped to cards and handed to the sections model before
 * templatesChanged goes out. The selection is separate: replacing the templates leaves the chosen
 * ids as they are.
 */
#include "Compose/TemplateChooserModel.h"

#include "OrvaneClient/Templates/TemplateChooserSections.h"

using namespace Qt::StringLiterals;

namespace orvane {

TemplateChooserModel::TemplateChooserModel(QObject* parent) : QObject(parent), m_sections(new TemplateSectionsModel(this)) {}

void TemplateChooserModel::setTemplates(QList<UserTemplate> templates)
{
    if (templates == m_templates)
        return;
    m_templates = std::move(templates);
    QList<TemplateSectionsModel::Section> sections;
    for (const auto& section : TemplateChooserSections::sections(m_templates)) {
        QVariantList cards;
        for (const UserTemplate& t : section.templates)
            cards.append(TemplateSectionsModel::userCard(t));
        sections.append({section.title, cards});
    }
    m_sections->setSections(std::move(sections));
    Q_EMIT templatesChanged();
}

void TemplateChooserModel::setSelectedIDs(QStringList ids)
{
    if (ids == m_selectedIDs)
        return;
    m_selectedIDs = std::move(ids);
    Q_EMIT selectedIDsChanged();
}

QString TemplateChooserModel::emptyMessage()
{
    return tr("Ingen maler tilgjengelig.");
}

void TemplateChooserModel::toggle(const QString& templateID)
{
    setSelectedIDs(toggled(m_selectedIDs, templateID));
}

// Works on its own copy, so the caller's list stays untouched. From a, b, toggling a gives b;
// toggling a again gives b, a.
QStringList TemplateChooserModel::toggled(QStringList ids, const QString& templateID)
{
    if (ids.contains(templateID))
        ids.removeAll(templateID);
    else
        ids.append(templateID);
    return ids;
}

} // namespace orvane
