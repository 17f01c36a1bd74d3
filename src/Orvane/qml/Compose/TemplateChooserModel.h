#pragma once

#include "Compose/TemplateSectionsModel.h"

#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The multi-select grid of templates under "Notattype": the given
// templates in category sections, and the chosen ids in the order chosen.
class TemplateChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each composition view model owns its chooser.")
    Q_PROPERTY(orvane::TemplateSectionsModel* sections READ sections CONSTANT)
    Q_PROPERTY(QStringList selectedIDs READ selectedIDs NOTIFY selectedIDsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY templatesChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)

public:
    explicit TemplateChooserModel(QObject* parent = nullptr);

    TemplateSectionsModel* sections() const { return m_sections; }
    const QList<UserTemplate>& templates() const { return m_templates; }
    void setTemplates(QList<UserTemplate> templates);
    const QStringList& selectedIDs() const { return m_selectedIDs; }
    void setSelectedIDs(QStringList ids);
    bool isEmpty() const { return m_templates.isEmpty(); }
    static QString emptyMessage();

    Q_INVOKABLE bool isSelected(const QString& templateID) const { return m_selectedIDs.contains(templateID); }
    // Adds the id at the end, or removes every copy of it.
    Q_INVOKABLE void toggle(const QString& templateID);
    static QStringList toggled(QStringList ids, const QString& templateID);

Q_SIGNALS:
    void templatesChanged();
    void selectedIDsChanged();

private:
    TemplateSectionsModel* m_sections;
    QList<UserTemplate> m_templates;
    QStringList m_selectedIDs;
};

} // namespace orvane
