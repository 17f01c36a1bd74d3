#pragma once

#include "Compose/TemplateSectionsModel.h"

#include "OrvaneClient/Presentation/ListLoadState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class TemplatesStore;

// The "Bibliotek" half of the new-note page: the published templates in
// category sections, which of them a recording can use, and adding one to
// the user's own.
class TemplateLibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The new-note page owns its library.")
    Q_PROPERTY(orvane::TemplateSectionsModel* sections READ sections CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString addingID READ addingID NOTIFY addingIDChanged)
    Q_PROPERTY(QString addError READ addError NOTIFY addErrorChanged)

public:
    enum class State { Loading, Error, Empty, Content };
    Q_ENUM(State)

    explicit TemplateLibraryModel(TemplatesStore& store, QObject* parent = nullptr);

    TemplateSectionsModel* sections() const { return m_sections; }
    State state() const;
    static State stateOf(const ListLoadState& load);
    QString errorText() const;
    const QString& addingID() const { return m_addingID; }
    const QString& addError() const { return m_addError; }

    // Loads the library the first time the page shows.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void add(const QString& templateID);
    Q_INVOKABLE void dismissAddError() { setAddError({}); }

Q_SIGNALS:
    void stateChanged();
    void addingIDChanged();
    void addErrorChanged();

private:
    void rebuild();
    void setAddingID(const QString& id);
    void setAddError(const QString& text);
    static QCoro::Task<void> runAdd(QPointer<TemplateLibraryModel> self, QPointer<TemplatesStore> store, QString templateID);

    QPointer<TemplatesStore> m_store;
    TemplateSectionsModel* m_sections;
    QString m_addingID;
    QString m_addError;
};

} // namespace orvane
