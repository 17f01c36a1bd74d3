/*
 * Edits a copy of a routine's draft and saves it through the routines store. The setters copy the
 * draft, change one field and hand it to `changeDraft`, the common gate that compares, stores and
 * signals. The summary, delivery row and state hang on those signals. Delivery directories are the
 * exception: they go straight to the rule store, outside the draft and the save. Saving runs in a
 * static coroutine that tolerates the editor being closed meanwhile.
 */
#include "Routines/RoutineEditorModel.h"

#include "Routines/RoutineWording.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Routines/RoutineSummary.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

RoutineEditorModel::RoutineEditorModel(AppViewModel& model, std::optional<Routine> editing, RoutineDraft draft,
                                       DeliveryRuleStore ruleStore, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_editing(std::move(editing)),
      m_draft(std::move(draft)),
      m_ruleStore(std::move(ruleStore))
{
    // A new folder list can move the chosen folder's position and name though the draft is
    // unchanged, so the index and summary are announced too.
    connect(&model, &AppViewModel::foldersChanged, this, [this] {
        Q_EMIT foldersChanged();
        Q_EMIT folderIndexChanged();
        Q_EMIT summaryChanged();
    });
    connect(&model.templatesStore(), &TemplatesStore::userTemplatesChanged, this, &RoutineEditorModel::summaryChanged);
    // One draft change fans out to the values derived from it, so `changeDraft` need not know
    // them.
    connect(this, &RoutineEditorModel::draftChanged, this, &RoutineEditorModel::summaryChanged);
    connect(this, &RoutineEditorModel::draftChanged, this, &RoutineEditorModel::deliveryChanged);
    connect(this, &RoutineEditorModel::draftChanged, this, &RoutineEditorModel::stateChanged);
    connect(this, &RoutineEditorModel::folderIndexChanged, this, &RoutineEditorModel::deliveryChanged);
}

QString RoutineEditorModel::title() const
{
    return m_editing ? u"Rediger rutine"_s : u"Ny rutine"_s;
}

StoreListModelBase* RoutineEditorModel::templates() const
{
    return m_model ? m_model->templatesStore().userTemplatesModel() : nullptr;
}

void RoutineEditorModel::changeDraft(RoutineDraft next)
{
    // An equal draft ends here without signals, which keeps a QML binding that writes back the
    // same value from looping.
    if (next == m_draft)
        return;
    // Compared before the move below, which replaces the old folder id.
    const bool folderMoved = next.folderID != m_draft.folderID;
    m_draft = std::move(next);
    Q_EMIT draftChanged();
    if (folderMoved)
        Q_EMIT folderIndexChanged();
}

void RoutineEditorModel::setName(const QString& value)
{
    RoutineDraft next = m_draft;
    next.name = value;
    changeDraft(std::move(next));
}

void RoutineEditorModel::toggleTemplate(const QString& templateID)
{
    RoutineDraft next = m_draft;
    next.toggleTemplate(templateID);
    changeDraft(std::move(next));
}

QStringList RoutineEditorModel::folderChoices() const
{
    // "Ingen" takes row 0, so the folder at position i is shown at row i + 1.
    QStringList choices{u"Ingen"_s};
    if (m_model) {
        for (const Folder& folder : m_model->folders())
            choices << folder.name;
    }
    return choices;
}

// Translates the folder id to a picker row. With folders A and B, a draft on B gives 2, no folder
// gives 0, and an id not in the list gives -1.
int RoutineEditorModel::folderIndex() const
{
    if (!m_draft.folderID || !m_model)
        return 0;
    const QList<Folder>& folders = m_model->folders();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (folders.at(i).id == *m_draft.folderID)
            return int(i) + 1;
    }
    // A folder that is not listed keeps its id in the draft; the picker shows none.
    return -1;
}

void RoutineEditorModel::setFolderIndex(int index)
{
    // Writing back the current row changes nothing. This also protects an unlisted folder: the
    // picker's -1 equals the current index, so the id stays.
    if (!m_model || index == folderIndex())
        return;
    RoutineDraft next = m_draft;
    const QList<Folder>& folders = m_model->folders();
    // Row 0 and rows outside the list clear the folder. With two folders, row 2 picks position 1
    // and row 3 clears.
    if (index <= 0 || index > folders.size())
        next.folderID = std::nullopt;
    else
        next.folderID = folders.at(index - 1).id;
    changeDraft(std::move(next));
}

void RoutineEditorModel::setDeliverLocal(bool value)
{
    RoutineDraft next = m_draft;
    next.deliverLocal = value;
    changeDraft(std::move(next));
}

// The checks go in the order the user must act: switch delivery on, choose a folder, then a
// directory. A stored directory belongs to the folder id, so changing folder can change the row.
RoutineEditorModel::DeliveryRow RoutineEditorModel::deliveryRow() const
{
    if (!m_draft.deliverLocal)
        return DeliveryRow::Hidden;
    if (!m_draft.folderID)
        return DeliveryRow::NeedsFolder;
    return m_ruleStore.destination(*m_draft.folderID) ? DeliveryRow::ShowsDirectory : DeliveryRow::ChooseDirectory;
}

QString RoutineEditorModel::destinationPath() const
{
    if (!m_draft.folderID)
        return {};
    return m_ruleStore.destination(*m_draft.folderID).value_or(QString());
}

void RoutineEditorModel::chooseDirectory(const QUrl& directory)
{
    // Without a folder there is no key to store under, and a URL that is not a local file has no
    // path to write to.
    if (!m_draft.folderID || !directory.isLocalFile())
        return;
    m_ruleStore.setDestination(directory.toLocalFile(), *m_draft.folderID);
    // The draft is not touched, so its signals do not fire and this one has to be sent by hand.
    Q_EMIT deliveryChanged();
}

QString RoutineEditorModel::summary() const
{
    if (!m_model)
        return {};
    // A temporary routine built from the unsaved draft, with an empty id when it is new.
    const Routine routine{m_editing ? m_editing->id : QString(), m_draft.name, m_draft.actions()};
    return RoutineSummary::sentence(routine,
                                    RoutineWording::templateNames(m_draft.templateIDs, m_model->templatesStore().userTemplates()),
                                    RoutineWording::folderName(m_draft.folderID, m_model->folders()));
}

// Sets both values together, so one signal covers them. Starting a save passes an empty message
// and so removes the previous error.
void RoutineEditorModel::setSaving(bool saving, const QString& errorMessage)
{
    if (saving == m_isSaving && errorMessage == m_errorMessage)
        return;
    m_isSaving = saving;
    m_errorMessage = errorMessage;
    Q_EMIT stateChanged();
}

void RoutineEditorModel::save()
{
    if (!canSave())
        return;
    setSaving(true, {});
    // The coroutine gets its own copies of the id, name and actions, so edits made during the save
    // do not alter what is sent.
    runSave(QPointer<RoutineEditorModel>(this), m_model, m_editing ? std::optional<QString>(m_editing->id) : std::nullopt,
            m_draft.name, m_draft.actions());
}

QCoro::Task<void> RoutineEditorModel::runSave(QPointer<RoutineEditorModel> self, QPointer<AppViewModel> model,
                                              std::optional<QString> editingID, QString name, QList<RoutineAction> actions)
{
    if (!model)
        co_return;
    std::exception_ptr failure;
    try {
        // An id means the routine exists and is updated; without one it is created.
        if (editingID)
            co_await model->routinesStore().update(*editingID, std::move(name), std::move(actions));
        else
            co_await model->routinesStore().create(std::move(name), std::move(actions));
    } catch (...) {
        // The exception is kept until the editor is known to exist, since the message is shown
        // there.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A failure ends the saving state but does not emit `finished`, so the editor stays open
        // with the draft intact.
        self->setSaving(false, ErrorPresentation::message(failure));
        co_return;
    }
    // A slot on `finished` may delete the editor, so the pointer is checked once more before the
    // saving state is reset.
    Q_EMIT self->finished();
    if (self)
        self->setSaving(false, {});
}

void RoutineEditorModel::back()
{
    // Going back is ignored during a save, as `runSave` emits the same signal when it succeeds.
    if (!m_isSaving)
        Q_EMIT finished();
}

} // namespace orvane
