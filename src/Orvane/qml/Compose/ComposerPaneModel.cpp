/*
 * Prepares a new recording: the chosen templates determine the form's schema, and start() sends
 * title, templates and values to the app model. setAppModel() takes the app model's composer
 * template as the first selection; from then on, changes in the chooser or in the user's templates
 * go through followSelection(), which refills and rebuilds the form. The enabled states are
 * computed on demand from the form, the session phase and the composer session id, with
 * stateChanged as the cue to read them again. Leaving the pane means clearing the composer
 * template and session id on the app model, which runStart(), back() and disappear() each do under
 * their own conditions.
 */
#include "Compose/ComposerPaneModel.h"

#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Templates/SchemaDateDefaults.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QHash>

namespace orvane {

ComposerPaneModel::ComposerPaneModel(QObject* parent)
    : QObject(parent),
      m_chooser(new TemplateChooserModel(this)),
      m_form(new SchemaFormModel(this))
{
    // The chooser and form live as long as the pane, so these connections stay, unlike those in
    // m_connections, which belong to one app model.
    connect(m_chooser, &TemplateChooserModel::selectedIDsChanged, this, &ComposerPaneModel::followSelection);
    connect(m_form, &SchemaFormModel::valuesEdited, this, &ComposerPaneModel::stateChanged);
}

ComposerPaneModel::~ComposerPaneModel() = default;

void ComposerPaneModel::setAppModel(AppViewModel* model)
{
    if (model == m_appModel)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_appModel = model;
    // Copied once: a later change of the app model's composer template does not reach this pane
    // until another model is set.
    m_template = model ? model->composerTemplate() : std::nullopt;
    m_lifecycle = {};
    m_titleDraft.clear();
    m_form->setValues({});
    m_microphones.reset();
    if (model) {
        m_microphones = std::make_unique<MicrophoneMenuModel>(model->micDevices(), nullptr, false);
        TemplatesStore& templates = model->templatesStore();
        m_connections << connect(&templates, &TemplatesStore::userTemplatesChanged, this,
                                 [this] {
                                     m_chooser->setTemplates(m_appModel->templatesStore().userTemplates());
                                     // An edited template can change its fields while the chosen
                                     // ids stay the same, so the form is rebuilt here without
                                     // waiting for the chooser's signal.
                                     followSelection();
                                 })
                      << connect(&model->session(), &SessionCoordinator::phaseChanged, this, &ComposerPaneModel::stateChanged)
                      << connect(model, &AppViewModel::composerSessionIDChanged, this, &ComposerPaneModel::stateChanged);
        m_chooser->setTemplates(templates.userTemplates());
    }
    m_chooser->setSelectedIDs(m_template ? QStringList{m_template->id} : QStringList());
    // Called directly so that the schema matches the new model whether or not the chooser
    // signalled a change.
    followSelection();
    Q_EMIT appModelChanged();
    Q_EMIT titleDraftChanged();
}

void ComposerPaneModel::setTitleDraft(const QString& title)
{
    if (title == m_titleDraft)
        return;
    m_titleDraft = title;
    Q_EMIT titleDraftChanged();
}

QList<UserTemplate> ComposerPaneModel::chosenTemplates(const QStringList& ids, const QList<UserTemplate>& templates,
                                                       const UserTemplate& fallback)
{
    // The pointers refer into templates, which outlives this local table. With templates a and b,
    // the ids [b, x, a] give [b, a], since x is skipped; [x] alone gives just the fallback.
    QHash<QString, const UserTemplate*> byID;
    for (const UserTemplate& t : templates)
        byID.insert(t.id, &t);
    QList<UserTemplate> chosen;
    for (const QString& id : ids) {
        if (const UserTemplate* t = byID.value(id))
            chosen.append(*t);
    }
    if (chosen.isEmpty())
        chosen.append(fallback);
    return chosen;
}

QList<UserTemplate> ComposerPaneModel::chosenTemplates() const
{
    if (!m_template || !m_appModel)
        return {};
    return chosenTemplates(m_chooser->selectedIDs(), m_appModel->templatesStore().userTemplates(), *m_template);
}

// For example, "  Uke 12 \n" becomes "Uke 12", while "  \n" gives none.
std::optional<QString> ComposerPaneModel::titleToSend(const QString& draft)
{
    const QString trimmed = WireText::trimmedWhitespaceAndNewlines(draft);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Starts from the form's current values, so what was typed is carried into the next selection. The
// values are set before the schema, so the new fields find their dates already in place.
void ComposerPaneModel::followSelection()
{
    const QList<SchemaFieldEntry> schema = TemplateSchemaMerge::mergedEntries(chosenTemplates());
    // A date field shows today: stored, that day is the one the note gets,
    // and a required date the user can see counts as filled.
    m_form->setValues(SchemaDateDefaults::apply(m_form->values(), schema, m_form->today().startOfDay()));
    m_form->setSchema(schema);
    Q_EMIT stateChanged();
}

// Merges the chosen templates afresh, the same way followSelection() does, so the count goes by
// the current selection and not by a stored schema.
qsizetype ComposerPaneModel::missingCount() const
{
    return SessionFieldValidation::missingRequiredLabels(TemplateSchemaMerge::mergedEntries(chosenTemplates()), m_form->values())
        .size();
}

QString ComposerPaneModel::remainingText() const
{
    const qsizetype missing = missingCount();
    return missing > 0 ? SessionFieldValidation::missingRequiredCaption(missing) : QString();
}

SessionPhase ComposerPaneModel::phase() const
{
    return m_appModel ? m_appModel->session().phase() : SessionPhase::signedOut();
}

bool ComposerPaneModel::recordingHere() const
{
    // Kept in a local because recording points into it.
    const SessionPhase current = phase();
    const auto* recording = current.as<SessionPhase::Recording>();
    const std::optional<QString> composerSessionID = m_appModel ? m_appModel->composerSessionID() : std::nullopt;
    // A recording of another session does not count: with "s2" being recorded and "s1" as the
    // composer session, this is false and the pane is not locked by it.
    return recording && composerSessionID && *composerSessionID == recording->sessionID;
}

bool ComposerPaneModel::canStart() const
{
    // Without an app model phase() gives signedOut, which would pass this test; start() therefore
    // checks the model itself.
    return m_template && missingCount() == 0 && phase().kind() != SessionPhase::Kind::startingRecording;
}

bool ComposerPaneModel::formEnabled() const
{
    const SessionPhase current = phase();
    const std::optional<QString> composerSessionID = m_appModel ? m_appModel->composerSessionID() : std::nullopt;
    return !recordingHere() && !m_lifecycle.isFinishingOrDone(current, composerSessionID) &&
           current.kind() != SessionPhase::Kind::startingRecording;
}

bool ComposerPaneModel::backEnabled() const
{
    return !recordingHere();
}

void ComposerPaneModel::start()
{
    if (!canStart() || !m_appModel)
        return;
    // Title, templates and values are passed by value, so edits made while the recording starts do
    // not alter the request.
    runStart(QPointer(this), m_appModel, titleToSend(m_titleDraft), chosenTemplates(), m_form->values());
}

QCoro::Task<void> ComposerPaneModel::runStart(QPointer<ComposerPaneModel> self, QPointer<AppViewModel> model,
                                              std::optional<QString> title, QList<UserTemplate> templates,
                                              QMap<QString, FieldValue> values)
{
    if (!model)
        co_return;
    co_await model->startComposedRecording(std::move(title), std::move(templates), std::move(values));
    if (!model)
        co_return;
    const std::optional<QString> sessionID = model->composerSessionID();
    // No composer session id after the wait means there is no recording to show, so the pane keeps
    // its template and the user stays where they are.
    if (!sessionID)
        co_return;
    // The started id is stored before the composer session id is cleared below, because
    // recordingHere() turns false at that point and formEnabled() then depends on the lifecycle.
    // If the pane is already gone, the steps on the app model still run.
    if (self) {
        self->m_lifecycle.startedSessionID = sessionID;
        Q_EMIT self->stateChanged();
    }
    model->showRecordingInNotes(*sessionID);
    model->setComposerTemplate(std::nullopt);
    model->setComposerSessionID(std::nullopt);
}

void ComposerPaneModel::back()
{
    if (!m_appModel || !backEnabled())
        return;
    if (m_appModel->composerSessionID())
        m_appModel->setComposerSessionID(std::nullopt);
    m_appModel->setComposerTemplate(std::nullopt);
}

// Clears the composer only when it has a session and the phase is back to ready. Leaving the
// screen during a recording, or before any session exists, keeps the template and id as they are.
void ComposerPaneModel::disappear()
{
    if (!m_appModel || !m_appModel->composerSessionID() || phase().kind() != SessionPhase::Kind::ready)
        return;
    m_appModel->setComposerSessionID(std::nullopt);
    m_appModel->setComposerTemplate(std::nullopt);
}

} // namespace orvane
