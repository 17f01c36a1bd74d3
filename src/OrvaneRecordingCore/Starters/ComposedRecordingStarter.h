#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneRecordingCore/Starters/StartedComposedRecording.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

class DravikClient;
class RecordingCaptureStarting;

// Creates a session with the entered field values, attaches the chosen
// templates, creates the audio input and starts capture, keeping the
// composing view informed; a failure after the session exists deletes it
// again. One start per starter.
class ComposedRecordingStarter {
public:
    using SetComposerSessionID = std::function<void(const std::optional<QString>&)>;
    using OnTemplatesAttached = std::function<void(const QString& sessionID, const QList<UserTemplate>& templates)>;
    using OnOrphanDeleted = std::function<void(const QString& sessionID)>;
    using Log = std::function<void(const QString&)>;

    static constexpr const char* generationMode = "auto_if_ready";

    ComposedRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin,
                             SetComposerSessionID setComposerSessionID, OnTemplatesAttached onTemplatesAttached,
                             OnOrphanDeleted onOrphanDeleted, Log log);

    QCoro::Task<StartedComposedRecording> start(std::optional<QString> title, QList<UserTemplate> templates,
                                                QMap<QString, FieldValue> fieldValues);

private:
    DravikClient& m_client;
    RecordingCaptureStarting& m_capture;
    InputOrigin m_origin;
    SetComposerSessionID m_setComposerSessionID;
    OnTemplatesAttached m_onTemplatesAttached;
    OnOrphanDeleted m_onOrphanDeleted;
    Log m_log;
};

} // namespace orvane
