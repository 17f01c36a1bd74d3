/*
 * Builds the summary from translated pieces: the template phrase, the folder, the local copy and
 * the full stop. Names come from the caller, and the routine itself is asked only whether it
 * delivers locally.
 */
#include "OrvaneClient/Routines/RoutineSummary.h"

#include <QCoreApplication>

namespace orvane {

namespace {

QString templatePhrase(const QStringList& names)
{
    if (names.isEmpty())
        return QCoreApplication::translate("RoutineSummary", "et notat");
    QStringList phrases;
    for (const QString& name : names)
        phrases.append(QCoreApplication::translate("RoutineSummary", "et %1").arg(name));
    // The last phrase is taken off first so that commas join only those before it: A, B, C gives
    // "et A, et B", then " og ", then "et C". A single name is returned alone.
    const QString last = phrases.takeLast();
    if (phrases.isEmpty())
        return last;
    return phrases.join(QStringLiteral(", ")) + QCoreApplication::translate("RoutineSummary", " og ") + last;
}

} // namespace

QString RoutineSummary::sentence(const Routine& routine, const QStringList& templateNames,
                                 const std::optional<QString>& folderName)
{
    QString sentence = QCoreApplication::translate("RoutineSummary", "Lager %1").arg(templatePhrase(templateNames));
    if (folderName)
        sentence += QCoreApplication::translate("RoutineSummary", " i mappa %1").arg(*folderName);
    if (routine.deliverLocal())
        sentence += QCoreApplication::translate("RoutineSummary", " og lagrer en lokal kopi");
    return sentence + QLatin1Char('.');
}

} // namespace orvane
