#include "Compose/SessionComposeTemplates.h"

#include "Compose/SessionComposeModel.h"

#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Templates/SchemaDateDefaults.h"
#include "OrvaneClient/Templates/TemplateAttachments.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace orvane {

SessionComposeTemplates::SessionComposeTemplates(SessionComposeModel& compose)
    : QObject(&compose),
      m_compose(compose),
      m_chooser(new TemplateChooserModel(this)),
      m_form(new SchemaFormModel(this)),
      m_openURL([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    AppViewModel* model = compose.app();
    m_chooser->setTemplates(model->templatesStore().userTemplates());
    connect(&model->templatesStore(), &TemplatesStore::userTemplatesChanged, this, [this] {
        AppViewModel* model = m_compose.app();
        if (!model)
            return;
        m_chooser->setTemplates(model->templatesStore().userTemplates());
        m_form->setSchema(TemplateSchemaMerge::mergedEntries(selectedTemplates()));
        Q_EMIT changed();
    });
    connect(m_chooser, &TemplateChooserModel::selectedIDsChanged, this, &SessionComposeTemplates::followSelection);
    connect(m_form, &SchemaFormModel::valuesEdited, this, &SessionComposeTemplates::changed);
}

QList<UserTemplate> SessionComposeTemplates::selectedTemplates() const
{
    QList<UserTemplate> chosen;
    AppViewModel* model = m_compose.app();
    if (!model)
        return chosen;
    for (const UserTemplate& t : model->templatesStore().userTemplates()) {
        if (m_chooser->selectedIDs().contains(t.id))
            chosen.append(t);
    }
    return chosen;
}

void SessionComposeTemplates::followSelection()
{
    const QList<SchemaFieldEntry> schema = TemplateSchemaMerge::mergedEntries(selectedTemplates());
    // Every date field of the new choice starts at today; what is there
    // stays, dates the user changed included.
    m_form->setValues(SchemaDateDefaults::apply(m_form->values(), schema, m_now()));
    m_form->setSchema(schema);
    Q_EMIT changed();
}

bool SessionComposeTemplates::showsDetails() const
{
    const QList<UserTemplate> chosen = selectedTemplates();
    if (!m_compose.showsComposeColumn() || chosen.isEmpty())
        return false;
    return !TemplateSchemaMerge::mergedEntries(chosen).isEmpty() || !TemplateAttachments::attachmentLabels(chosen).isEmpty();
}

QStringList SessionComposeTemplates::attachmentLabels() const
{
    return TemplateAttachments::attachmentLabels(selectedTemplates());
}

bool SessionComposeTemplates::attachmentRequired() const
{
    return TemplateAttachments::hasRequiredAttachment(selectedTemplates());
}

QString SessionComposeTemplates::attachmentTitle() const
{
    return attachmentRequired() ? tr("Vedlegg kreves") : tr("Vedlegg legges til i web");
}

QString SessionComposeTemplates::attachmentText() const
{
    return attachmentText(attachmentLabels(), attachmentRequired(), OrvaneBrand::displayName());
}

QString SessionComposeTemplates::attachmentText(const QStringList& labels, bool required, const QString& displayName)
{
    const QString named = labels.join(u", "_s);
    if (required)
        return tr("«%1» må legges ved før notatet kan lages. %2 støtter ikke filopplasting ennå — fullfør i web-appen.")
            .arg(named, displayName);
    return tr("«%1» kan legges ved som PDF/dokument i web-appen. Notatet kan genereres uten her.").arg(named);
}

void SessionComposeTemplates::openWeb()
{
    AppViewModel* model = m_compose.app();
    if (model && m_openURL)
        m_openURL(model->platform().configuration(model->environment()).frontendURL);
}

} // namespace orvane
