/*
 * Lets the user pick one template, fill in its fields and send them as a new note for a session.
 * open() resets the sheet and starts runLoad(), which fetches the session's stored fields;
 * select() and the finished load both end in prefill(), so the two may come in either order.
 * Whether the sheet can be submitted is worked out on demand from the selected template and the
 * form's values, and stateChanged tells QML to read it again. add() hands copies of the choice and
 * values to runAdd(). Both coroutines are static and hold QPointers, because the sheet or the app
 * model may be destroyed while they wait.
 */
#include "Compose/AddNoteSheetModel.h"

#include "Compose/TemplateSectionsModel.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Templates/SessionFieldPrefill.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QList<SchemaFieldEntry> schemaOf(const std::optional<UserTemplate>& chosen)
{
    return chosen ? TemplateSchemaMerge::mergedEntries({*chosen}) : QList<SchemaFieldEntry>();
}

} // namespace

AddNoteSheetModel::AddNoteSheetModel(QObject* parent) : QObject(parent), m_form(new SchemaFormModel(this))
{
    connect(m_form, &SchemaFormModel::valuesEdited, this, &AddNoteSheetModel::stateChanged);
}

AddNoteSheetModel::~AddNoteSheetModel() = default;

// Can be called again on the same object for another session. The old store connection is dropped
// first, or each further opening would make followTemplates() run once more per change.
void AddNoteSheetModel::open(AppViewModel* model, const QString& sessionID)
{
    disconnect(m_templatesConnection);
    m_appModel = model;
    m_sessionID = sessionID;
    m_selectedTemplateID.reset();
    m_sessionFields.clear();
    m_errorMessage.clear();
    m_busy = false;
    m_form->setValues({});
    m_form->setShowAdvanced(false);
    m_form->setSchema({});
    // Raised before runLoad() starts, since the coroutine runs at once up to its first wait and
    // takes this number as its own.
    ++m_generation;
    if (model) {
        m_templatesConnection =
            connect(&model->templatesStore(), &TemplatesStore::userTemplatesChanged, this, &AddNoteSheetModel::followTemplates);
        runLoad(QPointer(this), model, sessionID, m_generation);
    }
    Q_EMIT stateChanged();
}

QVariantList AddNoteSheetModel::templates() const
{
    QVariantList cards;
    if (!m_appModel)
        return cards;
    for (const UserTemplate& t : m_appModel->templatesStore().userTemplates()) {
        QVariantMap card = TemplateSectionsModel::userCard(t);
        card.insert(u"title"_s, t.isFavorite ? u"\u2605 "_s + t.name : t.name);
        card.insert(u"chip"_s, TemplateCategoryPresentation::label(t.category).value_or(QString()));
        // An empty optional equals no id, so without a selection every card gets false.
        card.insert(u"isSelected"_s, m_selectedTemplateID == t.id);
        cards.append(card);
    }
    return cards;
}

bool AddNoteSheetModel::hasTemplates() const
{
    return m_appModel && !m_appModel->templatesStore().userTemplates().isEmpty();
}

// Looks the id up in the store's current list on each call, so an edited template is returned in
// its new form and a removed one gives none, even though m_selectedTemplateID is still set.
std::optional<UserTemplate> AddNoteSheetModel::selectedTemplate() const
{
    if (!m_appModel || !m_selectedTemplateID)
        return std::nullopt;
    for (const UserTemplate& t : m_appModel->templatesStore().userTemplates()) {
        if (t.id == *m_selectedTemplateID)
            return t;
    }
    return std::nullopt;
}

qsizetype AddNoteSheetModel::missingCount() const
{
    return SessionFieldValidation::missingRequiredLabels(schemaOf(selectedTemplate()), m_form->values()).size();
}

QString AddNoteSheetModel::remainingText() const
{
    const qsizetype missing = missingCount();
    return hasSelection() && missing > 0 ? SessionFieldValidation::missingRequiredCaption(missing) : QString();
}

bool AddNoteSheetModel::canSubmit() const
{
    // Without a selection the schema is empty and has no required field to miss, so the count
    // alone would not hold the button back.
    return hasSelection() && missingCount() == 0 && !m_busy;
}

void AddNoteSheetModel::select(const QString& templateID)
{
    // Picking the same card again leaves the form as the user has edited it.
    if (m_selectedTemplateID == templateID)
        return;
    m_selectedTemplateID = templateID;
    prefill();
}

void AddNoteSheetModel::prefill()
{
    const QList<SchemaFieldEntry> schema = schemaOf(selectedTemplate());
    // The form's present values go in along with the stored ones, so a second run, when the load
    // ends after a template was picked, starts from what the form already holds.
    m_form->setValues(SessionFieldPrefill::values(m_form->values(), m_sessionFields, schema, m_now()));
    m_form->setSchema(schema);
    Q_EMIT stateChanged();
}

// Only the schema is rebuilt; the values stay. The selected id stays too, so a template that comes
// back under the same id counts as chosen again.
void AddNoteSheetModel::followTemplates()
{
    // A template that left the list is no longer chosen; its form goes.
    m_form->setSchema(schemaOf(selectedTemplate()));
    Q_EMIT stateChanged();
}

QCoro::Task<void> AddNoteSheetModel::runLoad(QPointer<AddNoteSheetModel> self, QPointer<AppViewModel> model, QString sessionID,
                                             int generation)
{
    try {
        const SessionDetail detail = co_await model->notesStore().sessionDetail(sessionID);
        // If session A was opened as generation 1 and B as 2 before A's reply came, that reply
        // finds 1 != 2 and is dropped, so A's fields never land in B's form.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_sessionFields = detail.fields.value_or(QMap<QString, FieldValue>());
        self->prefill();
    } catch (...) {
        // The form starts without the session's stored values.
    }
}

void AddNoteSheetModel::add()
{
    const std::optional<UserTemplate> chosen = selectedTemplate();
    // Busy is set before anything else, so a second press that arrives
    // before the first request went out attaches nothing.
    if (!canSubmit() || !chosen)
        return;
    setBusy(true, {});
    runAdd(QPointer(this), m_appModel, m_sessionID, *chosen, m_form->values());
}

QCoro::Task<void> AddNoteSheetModel::runAdd(QPointer<AddNoteSheetModel> self, QPointer<AppViewModel> model, QString sessionID,
                                            UserTemplate chosen, QMap<QString, FieldValue> values)
{
    if (!model)
        co_return;
    QString noteID;
    std::exception_ptr failure;
    try {
        noteID = co_await model->notesStore().addNoteFromTemplate(sessionID, std::move(chosen), std::move(values));
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the sheet stays open with its values and shows the message; ending busy lets the
    // user press again.
    if (failure) {
        if (self)
            self->setBusy(false, ErrorPresentation::message(failure));
        co_return;
    }
    // Done before the check on self, because the note exists even if the sheet has gone meanwhile.
    if (model)
        model->setSessionsRevision(model->sessionsRevision() + 1);
    if (!self)
        co_return;
    Q_EMIT self->added(noteID);
    // A slot connected to either signal may delete the sheet, so self is tested again after each.
    // Busy ends last, which keeps canSubmit() false while those slots run.
    if (!self)
        co_return;
    Q_EMIT self->closeRequested();
    if (self)
        self->setBusy(false, {});
}

void AddNoteSheetModel::cancel()
{
    Q_EMIT closeRequested();
}

void AddNoteSheetModel::setBusy(bool busy, const QString& error)
{
    if (busy == m_busy && error == m_errorMessage)
        return;
    m_busy = busy;
    m_errorMessage = error;
    Q_EMIT stateChanged();
}

} // namespace orvane
