#pragma once

#include "OrvaneClient/Templates/InputTypeDeclaring.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

namespace orvane {

// Whether a template can be made from a recording.
struct TemplateCompatibility {
    // The input types a recording satisfies: {"audio"}.
    static const QSet<QString>& audioInputTypes();

    // A template that names no input types takes anything; otherwise one of
    // its types, in any letter case, must be a recording's.
    template <InputTypeDeclaring T>
    static bool acceptsAudio(const T& t)
    {
        return acceptsAudioInputTypes(t.acceptedInputTypes);
    }
    static bool acceptsAudioInputTypes(const std::optional<QStringList>& acceptedInputTypes);

    // The templates that accept a recording, in input order.
    static QList<UserTemplate> audioCapable(const QList<UserTemplate>& templates);
};

} // namespace orvane
