#pragma once

#include "Forms/SchemaFormModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The sheet that adds one more note to a session from one of the user's
// templates: the choice of template, its fields (prefilled from what the
// session stores and today's date) and "Legg til og generer".
class AddNoteSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList templates READ templates NOTIFY stateChanged)
    Q_PROPERTY(bool hasTemplates READ hasTemplates NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTemplateID READ selectedTemplateIDText NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY stateChanged)
    Q_PROPERTY(orvane::SchemaFormModel* form READ form CONSTANT)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)

public:
    using Now = std::function<QDateTime()>;

    explicit AddNoteSheetModel(QObject* parent = nullptr);
    ~AddNoteSheetModel() override;

    void setNow(Now now) { m_now = std::move(now); }

    // Shows the sheet for a session from its first state and loads the
    // session's stored fields.
    Q_INVOKABLE void open(orvane::AppViewModel* model, const QString& sessionID);

    QVariantList templates() const;
    bool hasTemplates() const;
    std::optional<UserTemplate> selectedTemplate() const;
    QString selectedTemplateIDText() const { return m_selectedTemplateID.value_or(QString()); }
    bool hasSelection() const { return selectedTemplate().has_value(); }
    SchemaFormModel* form() const { return m_form; }
    QString remainingText() const;
    const QString& errorMessage() const { return m_errorMessage; }
    bool busy() const { return m_busy; }
    bool canSubmit() const;

    Q_INVOKABLE void select(const QString& templateID);
    Q_INVOKABLE void add();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void stateChanged();
    // After a successful add, with the new note's id, before the sheet closes.
    void added(const QString& noteID);
    void closeRequested();

private:
    void prefill();
    void followTemplates();
    qsizetype missingCount() const;
    void setBusy(bool busy, const QString& error);
    static QCoro::Task<void> runLoad(QPointer<AddNoteSheetModel> self, QPointer<AppViewModel> model, QString sessionID,
                                     int generation);
    static QCoro::Task<void> runAdd(QPointer<AddNoteSheetModel> self, QPointer<AppViewModel> model, QString sessionID,
                                    UserTemplate chosen, QMap<QString, FieldValue> values);

    QPointer<AppViewModel> m_appModel;
    QString m_sessionID;
    std::optional<QString> m_selectedTemplateID;
    QMap<QString, FieldValue> m_sessionFields;
    SchemaFormModel* m_form;
    bool m_busy = false;
    QString m_errorMessage;
    // Each opening; a load of an earlier one is dropped.
    int m_generation = 0;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    QMetaObject::Connection m_templatesConnection;
};

} // namespace orvane
