#include "OrvaneClient/Routines/RoutineSummary.h"

namespace orvane {

namespace {

QString templatePhrase(const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("et notat");
    QStringList phrases;
    for (const QString& name : names)
        phrases.append(QStringLiteral("et ") + name);
    const QString last = phrases.takeLast();
    if (phrases.isEmpty())
        return last;
    return phrases.join(QStringLiteral(", ")) + QStringLiteral(" og ") + last;
}

} // namespace

QString RoutineSummary::sentence(const Routine& routine, const QStringList& templateNames,
                                 const std::optional<QString>& folderName)
{
    QString sentence = QStringLiteral("Lager ") + templatePhrase(templateNames);
    if (folderName)
        sentence += QStringLiteral(" i mappa ") + *folderName;
    if (routine.deliverLocal())
        sentence += QStringLiteral(" og lagrer en lokal kopi");
    return sentence + QLatin1Char('.');
}

} // namespace orvane
