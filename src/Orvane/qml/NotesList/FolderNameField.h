#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The rules of the folder name sheet's field: the name can be confirmed once
// something besides white space is typed, and is confirmed trimmed.
class FolderNameField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY nameChanged)
    Q_PROPERTY(QString trimmedName READ trimmedName NOTIFY nameChanged)

public:
    using QObject::QObject;

    QString name() const { return m_name; }
    void setName(const QString& name);
    bool canConfirm() const { return !trimmedName().isEmpty(); }
    QString trimmedName() const;

Q_SIGNALS:
    void nameChanged();

private:
    QString m_name;
};

} // namespace orvane
