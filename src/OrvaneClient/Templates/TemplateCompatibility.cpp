/*
 * Decides which templates can take a recording by comparing their declared input types with a
 * fixed set, and filters template lists by that rule.
 */
#include "OrvaneClient/Templates/TemplateCompatibility.h"

#include "OrvaneClient/Wire/WireText.h"

#include <algorithm>

namespace orvane {

const QSet<QString>& TemplateCompatibility::audioInputTypes()
{
    static const QSet<QString> types{QStringLiteral("audio")};
    return types;
}

bool TemplateCompatibility::acceptsAudioInputTypes(const std::optional<QStringList>& acceptedInputTypes)
{
    // An empty list means the same as none; without this check any_of would return false for it
    // and refuse the template.
    if (!acceptedInputTypes || acceptedInputTypes->isEmpty())
        return true;
    // One match is enough: "text" and "Audio" together pass on the second.
    return std::any_of(acceptedInputTypes->cbegin(), acceptedInputTypes->cend(),
                       [](const QString& type) { return audioInputTypes().contains(WireText::lowercased(type)); });
}

QList<UserTemplate> TemplateCompatibility::audioCapable(const QList<UserTemplate>& templates)
{
    QList<UserTemplate> capable;
    for (const UserTemplate& t : templates) {
        if (acceptsAudio(t))
            capable.append(t);
    }
    return capable;
}

} // namespace orvane
