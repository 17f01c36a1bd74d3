#pragma once

#include "OrvaneClient/Wire/DictionaryDraft.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The sheet that creates a term or a correction, or edits an entry of
// either kind. It stores nothing itself: the pane's save action does, and
// lets every failure through to be worded here.
class DictionaryEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dictionary pane opens the editor.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString originalLabel READ originalLabel CONSTANT)
    Q_PROPERTY(QString originalPlaceholder READ originalPlaceholder CONSTANT)
    Q_PROPERTY(bool showsReplacement READ showsReplacement CONSTANT)
    Q_PROPERTY(QString original READ original WRITE setOriginal NOTIFY draftChanged)
    Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY draftChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive WRITE setCaseSensitive NOTIFY draftChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    using Save = std::function<QCoro::Task<void>(DictionaryDraft)>;

    DictionaryEditorModel(std::optional<QString> editingID, DictionaryDraft draft, Save onSave, QObject* parent = nullptr);

    const std::optional<QString>& editingID() const { return m_editingID; }
    const DictionaryDraft& draft() const { return m_draft; }

    QString title() const;
    QString explanation() const;
    QString originalLabel() const;
    QString originalPlaceholder() const;
    bool showsReplacement() const { return isCorrection(); }
    QString original() const { return m_draft.original; }
    void setOriginal(const QString& value);
    QString replacement() const { return m_draft.replacement; }
    void setReplacement(const QString& value);
    bool caseSensitive() const { return m_draft.caseSensitive; }
    void setCaseSensitive(bool value);
    bool busy() const { return m_busy; }
    const QString& errorMessage() const { return m_errorMessage; }
    bool canSave() const { return m_draft.isValid() && !m_busy; }

    // Does nothing unless the draft can be saved. Closes the sheet when the
    // save succeeds; keeps it open with the worded failure otherwise.
    Q_INVOKABLE void save();
    // Closes the sheet; a save already running still completes.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void draftChanged();
    void busyChanged();
    void errorMessageChanged();
    void canSaveChanged();
    // The sheet is to close.
    void dismissed();

private:
    bool isCorrection() const { return m_draft.entryType == DictionaryEntryType::correction; }
    void changeDraft(const std::function<void(DictionaryDraft&)>& edit);
    void setBusy(bool value);
    void setErrorMessage(const QString& value);
    static QCoro::Task<void> runSave(QPointer<DictionaryEditorModel> self, Save onSave, DictionaryDraft draft);

    std::optional<QString> m_editingID;
    DictionaryDraft m_draft;
    Save m_onSave;
    bool m_busy = false;
    QString m_errorMessage;
};

} // namespace orvane
