#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineDraft.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// The page that creates a routine or edits one: its draft (name, templates
// in the order chosen, target folder, local delivery), the local folder of
// the target folder's notes, the summary sentence and the save.
class RoutineEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The routines pane opens the editor.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    Q_PROPERTY(QStringList templateIDs READ templateIDs NOTIFY draftChanged)
    Q_PROPERTY(orvane::StoreListModelBase* templates READ templates CONSTANT)
    Q_PROPERTY(QStringList folderChoices READ folderChoices NOTIFY foldersChanged)
    Q_PROPERTY(int folderIndex READ folderIndex WRITE setFolderIndex NOTIFY folderIndexChanged)
    Q_PROPERTY(bool deliverLocal READ deliverLocal WRITE setDeliverLocal NOTIFY draftChanged)
    Q_PROPERTY(DeliveryRow deliveryRow READ deliveryRow NOTIFY deliveryChanged)
    Q_PROPERTY(QString destinationPath READ destinationPath NOTIFY deliveryChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)

public:
    enum class DeliveryRow {
        // Local delivery is off.
        Hidden,
        // On, but no target folder is chosen.
        NeedsFolder,
        // On, and the folder has no local folder yet.
        ChooseDirectory,
        // On, and the folder's local folder is shown.
        ShowsDirectory,
    };
    Q_ENUM(DeliveryRow)

    RoutineEditorModel(AppViewModel& model, std::optional<Routine> editing, RoutineDraft draft, DeliveryRuleStore ruleStore,
                       QObject* parent = nullptr);

    const RoutineDraft& draft() const { return m_draft; }
    QString title() const;
    QString name() const { return m_draft.name; }
    void setName(const QString& value);
    QStringList templateIDs() const { return m_draft.templateIDs; }
    StoreListModelBase* templates() const;
    // "Ingen", then the folders by name in the model's order.
    QStringList folderChoices() const;
    int folderIndex() const;
    void setFolderIndex(int index);
    bool deliverLocal() const { return m_draft.deliverLocal; }
    void setDeliverLocal(bool value);
    DeliveryRow deliveryRow() const;
    QString destinationPath() const;
    bool canSave() const { return m_draft.canSave() && !m_isSaving; }
    bool isSaving() const { return m_isSaving; }
    const QString& errorMessage() const { return m_errorMessage; }
    QString summary() const;

    Q_INVOKABLE void toggleTemplate(const QString& templateID);
    // Stores the directory for the draft's folder at once, saved or not.
    Q_INVOKABLE void chooseDirectory(const QUrl& directory);
    // Creates or updates the routine; finished() follows a success.
    Q_INVOKABLE void save();
    // Leaves without saving; refused while a save runs.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void draftChanged();
    void foldersChanged();
    void folderIndexChanged();
    void deliveryChanged();
    void stateChanged();
    void summaryChanged();
    // Back to the list.
    void finished();

private:
    void changeDraft(RoutineDraft next);
    void setSaving(bool saving, const QString& errorMessage);
    static QCoro::Task<void> runSave(QPointer<RoutineEditorModel> self, QPointer<AppViewModel> model,
                                     std::optional<QString> editingID, QString name, QList<RoutineAction> actions);

    QPointer<AppViewModel> m_model;
    std::optional<Routine> m_editing;
    RoutineDraft m_draft;
    DeliveryRuleStore m_ruleStore;
    bool m_isSaving = false;
    QString m_errorMessage;
};

} // namespace orvane
