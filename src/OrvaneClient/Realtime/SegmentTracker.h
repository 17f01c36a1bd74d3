#pragma once

#include <QObject>

#include <cstdint>

namespace orvane {

// The recording's current segment number and pause flag. The number starts
// at 0 and moves on by one on each resume after a pause, or to where the
// server says it is.
class SegmentTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 currentSegment READ currentSegment WRITE setCurrentSegment NOTIFY currentSegmentChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
public:
    explicit SegmentTracker(QObject* parent = nullptr) : QObject(parent) {}

    qint64 currentSegment() const { return m_currentSegment; }
    bool paused() const { return m_paused; }
    void setCurrentSegment(qint64 segment);
    void setPaused(bool paused);

    void pause();
    // After a pause: clears it and starts the next segment.
    void resume();
    // Clears the pause without a new segment (the pause never reached the server).
    void clearPause();
    void advance(qint64 toAtLeast);
    void rewind(qint64 to);

Q_SIGNALS:
    void currentSegmentChanged();
    void pausedChanged();

private:
    qint64 m_currentSegment = 0;
    bool m_paused = false;
};

} // namespace orvane
