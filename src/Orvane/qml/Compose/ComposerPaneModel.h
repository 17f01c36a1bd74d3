#pragma once

#include "Forms/SchemaFormModel.h"
#include "Compose/TemplateChooserModel.h"
#include "Tray/MicrophoneMenuModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/ComposerLifecycle.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

// The composer of a new recording from the template picked on the new-note
// page: the note types, the title and the merged fields of the chosen
// templates, and the start. A successful start hands the user to the notes
// list and brings the new-note page back.
class ComposerPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(orvane::TemplateChooserModel* chooser READ chooser CONSTANT)
    Q_PROPERTY(orvane::SchemaFormModel* form READ form CONSTANT)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY titleDraftChanged)
    Q_PROPERTY(orvane::MicrophoneMenuModel* microphones READ microphones NOTIFY appModelChanged)
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY stateChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY stateChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY stateChanged)
    Q_PROPERTY(bool formEnabled READ formEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY stateChanged)

public:
    explicit ComposerPaneModel(QObject* parent = nullptr);
    ~ComposerPaneModel() override;

    // The model's composer template becomes the pane's own template.
    AppViewModel* appModel() const { return m_appModel; }
    void setAppModel(AppViewModel* model);
    TemplateChooserModel* chooser() const { return m_chooser; }
    SchemaFormModel* form() const { return m_form; }
    // For the next recording only: a running one keeps its microphone.
    MicrophoneMenuModel* microphones() const { return m_microphones.get(); }
    const QString& titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& title);
    const ComposerLifecycle& lifecycle() const { return m_lifecycle; }

    // The chosen templates in the order chosen; the pane's own template
    // when none of the chosen ids is among the user's templates.
    QList<UserTemplate> chosenTemplates() const;
    static QList<UserTemplate> chosenTemplates(const QStringList& ids, const QList<UserTemplate>& templates,
                                               const UserTemplate& fallback);
    // Trimmed of white space and line breaks; none when nothing remains.
    static std::optional<QString> titleToSend(const QString& draft);
    qsizetype missingCount() const;
    bool showsDetails() const { return !m_form->isEmpty(); }
    QString remainingText() const;
    bool canStart() const;
    bool formEnabled() const;
    bool backEnabled() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void back();
    // The pane leaves the screen.
    Q_INVOKABLE void disappear();

Q_SIGNALS:
    void appModelChanged();
    void titleDraftChanged();
    void stateChanged();

private:
    void followSelection();
    SessionPhase phase() const;
    bool recordingHere() const;
    static QCoro::Task<void> runStart(QPointer<ComposerPaneModel> self, QPointer<AppViewModel> model,
                                      std::optional<QString> title, QList<UserTemplate> templates,
                                      QMap<QString, FieldValue> values);

    QPointer<AppViewModel> m_appModel;
    std::optional<UserTemplate> m_template;
    ComposerLifecycle m_lifecycle;
    TemplateChooserModel* m_chooser;
    SchemaFormModel* m_form;
    QString m_titleDraft;
    std::unique_ptr<MicrophoneMenuModel> m_microphones;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace orvane
