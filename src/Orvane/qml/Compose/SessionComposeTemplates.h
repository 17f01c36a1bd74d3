#pragma once

#include "Compose/TemplateChooserModel.h"
#include "Forms/SchemaFormModel.h"

#include "OrvaneClient/Templates/UserTemplate.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

class SessionComposeModel;

// The compose column: the note types chosen for the session, the form of
// their fields, and the hint for attachments only the web app takes.
class SessionComposeTemplates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(orvane::TemplateChooserModel* chooser READ chooser CONSTANT)
    Q_PROPERTY(orvane::SchemaFormModel* form READ form CONSTANT)
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY changed)
    Q_PROPERTY(QStringList attachmentLabels READ attachmentLabels NOTIFY changed)
    Q_PROPERTY(bool attachmentRequired READ attachmentRequired NOTIFY changed)
    Q_PROPERTY(QString attachmentTitle READ attachmentTitle NOTIFY changed)
    Q_PROPERTY(QString attachmentText READ attachmentText NOTIFY changed)

public:
    using Now = std::function<QDateTime()>;
    using OpenURL = std::function<void(const QUrl&)>;

    explicit SessionComposeTemplates(SessionComposeModel& compose);

    void setNow(Now now) { m_now = std::move(now); }
    void setOpenURL(OpenURL open) { m_openURL = std::move(open); }

    TemplateChooserModel* chooser() const { return m_chooser; }
    SchemaFormModel* form() const { return m_form; }
    // The chosen templates in the order of the user's template list.
    QList<UserTemplate> selectedTemplates() const;
    bool showsDetails() const;
    QStringList attachmentLabels() const;
    bool attachmentRequired() const;
    QString attachmentTitle() const;
    QString attachmentText() const;
    static QString attachmentText(const QStringList& labels, bool required, const QString& displayName);

    Q_INVOKABLE void openWeb();

Q_SIGNALS:
    void changed();

private:
    void followSelection();

    SessionComposeModel& m_compose;
    TemplateChooserModel* m_chooser;
    SchemaFormModel* m_form;
    Now m_now = [] { return QDateTime::currentDateTime(); };
    OpenURL m_openURL;
};

} // namespace orvane
