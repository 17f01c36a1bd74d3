#pragma once

#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/Folder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// What the routine views say: the summary of a routine, the pin controls'
// texts and the template card's lines.
class RoutineWording : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The names of the templates found among the user's, in the given order.
    static QStringList templateNames(const QStringList& templateIDs, const QList<UserTemplate>& templates);
    // The name of the first folder with the id; none when none has it.
    static std::optional<QString> folderName(const std::optional<QString>& folderID, const QList<Folder>& folders);
    static QString summary(const Routine& routine, const QList<UserTemplate>& templates, const QList<Folder>& folders);

    // The row's pin button.
    Q_INVOKABLE static QString pinHelp(bool isPinned, bool canPin);
    // The row's context menu item.
    Q_INVOKABLE static QString pinMenuText(bool isPinned, bool canPin);

    // The template card: the icon's symbol, and the line under the name
    // (the category's label, else the description; empty when neither).
    Q_INVOKABLE static QString templateSymbol(const QVariant& icon);
    Q_INVOKABLE static QString templateSecondLine(const QVariant& category, const QVariant& description);
};

} // namespace orvane
