#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace orvane {

// The one wording of a failed dictionary change: the status of the
// back-end's answer picks the sentence, its body is never shown.
QString dictionaryErrorMessage(const std::exception& error);
QString dictionaryErrorMessage(std::exception_ptr error);

// What the dictionary's rows, badges and pack cards say.
class DictionaryWording : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Of a raw entry type ("term" or "correction").
    Q_INVOKABLE static QString typeLabel(const QString& entryType);
    Q_INVOKABLE static QString enabledHelp(bool isEnabled);
    // The symbol of a pack's icon key; the key compares exactly.
    Q_INVOKABLE static QString packIconSymbol(const QString& iconKey);
    // Empty when the pack is the house's own or has no author.
    Q_INVOKABLE static QString packPublisherLine(const QString& author);
    Q_INVOKABLE static QString packEntryCount(qint64 count);
    Q_INVOKABLE static QString subscribeHelp(bool isSubscribed);
    Q_INVOKABLE static QString unfoldHelp(bool expanded);
    Q_INVOKABLE static QString correctionChip(const QString& original, const QString& replacement);
};

} // namespace orvane
