/*
 * Turns dictionary state and failures into the Norwegian sentences and symbol names shown to the
 * user. Both error overloads end in the same choice of sentence: the exception_ptr one unwraps the
 * exception and hands it to the other. The remaining functions depend only on their arguments and
 * keep no state between calls, apart from a constant icon table.
 */
#include "Dictionary/DictionaryWording.h"

#include "OrvaneClient/Api/DravikClient.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace orvane {

QString dictionaryErrorMessage(const std::exception& error)
{
    // Only an http failure has its status read. A 409 gives the duplicate sentence, while a 500 or
    // an exception of another type falls through to the general one.
    if (const auto* api = dynamic_cast<const DravikClient::APIError*>(&error);
        api && api->kind() == DravikClient::APIError::Kind::http) {
        if (api->status() == 409)
            return u"Oppføringen finnes allerede."_s;
        if (api->status() == 404)
            return u"Oppføringen finnes ikke lenger."_s;
    }
    return u"Kunne ikke lagre oppføringen."_s;
}

QString dictionaryErrorMessage(std::exception_ptr error)
{
    // Rethrowing is how the exception's type is recovered. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return dictionaryErrorMessage(e);
    } catch (...) {
        return u"Kunne ikke lagre oppføringen."_s;
    }
}

QString DictionaryWording::typeLabel(const QString& entryType)
{
    // Compared exactly, so an empty or unknown type reads as "Ord".
    return entryType == u"correction"_s ? u"Korreksjon"_s : u"Ord"_s;
}

QString DictionaryWording::enabledHelp(bool isEnabled)
{
    return isEnabled ? u"Aktiv"_s : u"Deaktivert"_s;
}

QString DictionaryWording::packIconSymbol(const QString& iconKey)
{
    static const QHash<QString, QString> symbols{
        {u"activity"_s, u"waveform.path.ecg"_s},
        {u"bot"_s, u"cpu"_s},
        {u"cpu"_s, u"cpu"_s},
        {u"cloud"_s, u"cloud"_s},
        {u"compass"_s, u"safari"_s},
        {u"globe"_s, u"globe"_s},
        {u"lightbulb"_s, u"lightbulb"_s},
    };
    // An unlisted or empty key gets the closed book.
    return symbols.value(iconKey, u"book.closed"_s);
}

QString DictionaryWording::packPublisherLine(const QString& author)
{
    if (author.isEmpty() || author == u"Velno"_s)
        return {};
    return u"av "_s + author;
}

QString DictionaryWording::packEntryCount(qint64 count)
{
    return u"%1 oppføringer"_s.arg(count);
}

QString DictionaryWording::subscribeHelp(bool isSubscribed)
{
    return isSubscribed ? u"Abonnert"_s : u"Abonner"_s;
}

QString DictionaryWording::unfoldHelp(bool expanded)
{
    return expanded ? u"Skjul innhold"_s : u"Vis innhold"_s;
}

QString DictionaryWording::correctionChip(const QString& original, const QString& replacement)
{
    return original + u" → "_s + replacement;
}

} // namespace orvane
