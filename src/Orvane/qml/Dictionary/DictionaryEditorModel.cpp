/*
 * Holds the draft behind the editor sheet and runs the save action it was given. Field edits and
 * the busy flag each compare canSave before and after, so its signal fires only on a real change.
 * A save works on a copy of the draft, awaits the action, and then either words the failure or
 * emits dismissed.
 */
#include "Dictionary/DictionaryEditorModel.h"

#include "Dictionary/DictionaryWording.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

DictionaryEditorModel::DictionaryEditorModel(std::optional<QString> editingID, DictionaryDraft draft, Save onSave,
                                             QObject* parent)
    : QObject(parent),
      m_editingID(std::move(editingID)),
      m_draft(std::move(draft)),
      m_onSave(std::move(onSave))
{
}

QString DictionaryEditorModel::title() const
{
    if (m_editingID)
        return isCorrection() ? u"Rediger korreksjon"_s : u"Rediger ord"_s;
    return isCorrection() ? u"Ny korreksjon"_s : u"Nytt ord"_s;
}

QString DictionaryEditorModel::explanation() const
{
    return isCorrection() ? u"En korreksjon bytter ut feil tekst med riktig tekst etter transkribering."_s
                          : u"Et ord eller navn transkriberingen skal kjenne igjen."_s;
}

QString DictionaryEditorModel::originalLabel() const
{
    return isCorrection() ? u"Feil tekst"_s : u"Ord"_s;
}

QString DictionaryEditorModel::originalPlaceholder() const
{
    return isCorrection() ? u"f.eks. kubernetees"_s : u"f.eks. Kubernetes"_s;
}

// The edit is made on a copy and compared, so setting a field to the value it already has emits
// nothing.
void DictionaryEditorModel::changeDraft(const std::function<void(DictionaryDraft&)>& edit)
{
    DictionaryDraft next = m_draft;
    edit(next);
    if (next == m_draft)
        return;
    // Must be read before the draft is replaced, or there would be nothing to compare with.
    const bool couldSave = canSave();
    m_draft = std::move(next);
    Q_EMIT draftChanged();
    if (couldSave != canSave())
        Q_EMIT canSaveChanged();
}

void DictionaryEditorModel::setOriginal(const QString& value)
{
    changeDraft([&value](DictionaryDraft& d) { d.original = value; });
}

void DictionaryEditorModel::setReplacement(const QString& value)
{
    changeDraft([&value](DictionaryDraft& d) { d.replacement = value; });
}

void DictionaryEditorModel::setCaseSensitive(bool value)
{
    changeDraft([value](DictionaryDraft& d) { d.caseSensitive = value; });
}

void DictionaryEditorModel::setBusy(bool value)
{
    if (value == m_busy)
        return;
    const bool couldSave = canSave();
    m_busy = value;
    Q_EMIT busyChanged();
    if (couldSave != canSave())
        Q_EMIT canSaveChanged();
}

void DictionaryEditorModel::setErrorMessage(const QString& value)
{
    if (value == m_errorMessage)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

void DictionaryEditorModel::save()
{
    if (!canSave())
        return;
    // Busy makes canSave false, so a second save is refused until this one ends.
    setBusy(true);
    setErrorMessage({});
    runSave(QPointer<DictionaryEditorModel>(this), m_onSave, m_draft);
}

void DictionaryEditorModel::cancel()
{
    Q_EMIT dismissed();
}

// The action and the draft are passed by value so that the coroutine's frame owns them. The action
// may itself be a lambda coroutine that reads its captures from the closure, so the closure has to
// live until the await ends, even if the editor does not.
QCoro::Task<void> DictionaryEditorModel::runSave(QPointer<DictionaryEditorModel> self, Save onSave, DictionaryDraft draft)
{
    std::exception_ptr failure;
    try {
        co_await onSave(std::move(draft));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->setErrorMessage(dictionaryErrorMessage(failure));
        self->setBusy(false);
        co_return;
    }
    Q_EMIT self->dismissed();
    // A slot connected to dismissed may have destroyed the editor, so the guard is tested again.
    if (self)
        self->setBusy(false);
}

} // namespace orvane
