#pragma once

#include "NoteDetail/TranscriptInspectorSource.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace orvane {

class NoteDetailPane;

// The note detail pane's state as its transcript column reads it: the
// pane's inputs and segments, its player, the citation jump to scroll to,
// and the retry of a failed input that may be retried.
class NoteDetailTranscriptSource : public TranscriptInspectorSource {
    Q_OBJECT

public:
    explicit NoteDetailTranscriptSource(NoteDetailPane& pane, QObject* parent = nullptr);

    QList<SessionInput> inputs() const override;
    TranscriptPanelState state() const override;
    bool fetchFailed() const override;
    QList<TranscriptSegment> segments() const override;
    AudioPlayerModel* playerModel() const override;
    AudioPlayerBar* playerBar() const override;
    std::optional<QString> scrollTargetID() const override;
    void consumeScrollTarget() override;
    std::optional<QString> retryableInput() const override;
    QCoro::Task<void> retryTranscription(QString inputID) override;
    void retryFetch() override;
    Clock* clock() const override;

private:
    QPointer<NoteDetailPane> m_pane;
};

} // namespace orvane
