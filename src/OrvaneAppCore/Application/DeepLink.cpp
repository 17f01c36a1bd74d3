/*
 * Sorts incoming URLs by host: "open" leads to settings or a listed section through parse, while
 * "oauth" marks a sign-in callback, which parse answers with a default DeepLink.
 */
#include "OrvaneAppCore/Application/DeepLink.h"

using namespace Qt::StringLiterals;

namespace orvane {

const QStringList DeepLink::sections{u"newNote"_s, u"notes"_s, u"routines"_s, u"sharedWithMe"_s, u"dictionary"_s, u"trash"_s};

DeepLink DeepLink::parse(const QUrl& url, const QString& scheme)
{
    if (url.scheme() != scheme || url.host() != u"open")
        return {};
    // Empty parts are dropped and later ones ignored, so "/notes", "//notes/" and "/notes/42" all
    // give "notes".
    const QStringList components = url.path().split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return {Kind::unknown, {}};
    const QString& word = components.first();
    if (word == u"settings")
        return {Kind::settings, {}};
    if (sections.contains(word))
        return {Kind::section, word};
    return {Kind::unknown, {}};
}

bool DeepLink::isSignInCallback(const QUrl& url, const QString& scheme)
{
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0 && url.host().compare(u"oauth", Qt::CaseInsensitive) == 0;
}

} // namespace orvane
