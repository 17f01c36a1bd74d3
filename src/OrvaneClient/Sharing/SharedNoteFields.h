#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonObject>

namespace orvane {

// The fields a shared note carries alike in the shared-with-me list and
// opened for reading, so that both read and write them under the same keys.
struct SharedNoteFields {
    template <typename Note>
    static void read(const WireObject& o, Note& v)
    {
        v.noteID = o.requiredString(QStringLiteral("note_id"));
        v.noteTitle = o.optionalString(QStringLiteral("note_title"));
        v.sessionID = o.string(QStringLiteral("session_id"), QString());
        v.sessionTitle = o.optionalString(QStringLiteral("session_title"));
        v.shareType = ShareTargetType::fromJson(o.value(QStringLiteral("share_type")));
        v.sharedByName = o.optionalString(QStringLiteral("shared_by_name"));
    }

    template <typename Note>
    static void write(QJsonObject& obj, const Note& v)
    {
        obj.insert(QStringLiteral("note_id"), v.noteID);
        WireJson::putOptional(obj, QStringLiteral("note_title"), v.noteTitle);
        obj.insert(QStringLiteral("session_id"), v.sessionID);
        WireJson::putOptional(obj, QStringLiteral("session_title"), v.sessionTitle);
        obj.insert(QStringLiteral("share_type"), v.shareType.toJson());
        WireJson::putOptional(obj, QStringLiteral("shared_by_name"), v.sharedByName);
    }
};

} // namespace orvane
