#pragma once

#include "OrvaneClient/Transcript/TranscriptPanelState.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AudioPlayerBar;
class AudioPlayerModel;
class Clock;

// What a transcript column shows and what its buttons do, as the pane that
// owns the column gives it: the note detail pane and the compose pane each
// adapt their own state to it, so both show the same column. Emits changed
// whenever any of it may have changed. Main thread only.
class TranscriptInspectorSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the pane that owns the transcript column")

public:
    using QObject::QObject;

    virtual QList<SessionInput> inputs() const = 0;
    virtual TranscriptPanelState state() const = 0;
    // The transcript exists but its fetch failed.
    virtual bool fetchFailed() const { return false; }
    virtual QList<TranscriptSegment> segments() const = 0;
    virtual AudioPlayerModel* playerModel() const = 0;
    virtual AudioPlayerBar* playerBar() const = 0;
    // A segment to scroll to once; consumed after the scroll.
    virtual std::optional<QString> scrollTargetID() const { return std::nullopt; }
    virtual void consumeScrollTarget() {}
    // The input whose transcription "Prøv igjen" asks for again; none: no retry.
    virtual std::optional<QString> retryableInput() const = 0;
    // Asks for the transcription again; a refusal changes nothing.
    virtual QCoro::Task<void> retryTranscription(QString inputID) = 0;
    // Fetches the transcript again after fetchFailed.
    virtual void retryFetch() {}
    // Times the flash of a segment scrolled to; none: the system's clock.
    virtual Clock* clock() const { return nullptr; }

Q_SIGNALS:
    void changed();
};

} // namespace orvane
