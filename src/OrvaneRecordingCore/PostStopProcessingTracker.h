#pragma once

#include <QObject>

namespace orvane {

// Progress of the server's processing after a stop, as far as the recording
// coordinator moves it: armed when a stop begins, told when the tail stays
// local, disarmed when the recording's state is cleared.
class PostStopProcessingTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool armed READ armed NOTIFY changed)
public:
    enum class Step { none, sendingTail, preservedTail };
    enum class Outcome { inProgress };

    explicit PostStopProcessingTracker(QObject* parent = nullptr) : QObject(parent) {}

    bool armed() const { return m_armed; }
    Step step() const { return m_step; }
    Outcome outcome() const { return m_outcome; }

    void arm();
    void markTailPreserved();
    void disarm();

signals:
    void changed();

private:
    void set(bool armed, Step step, Outcome outcome);

    bool m_armed = false;
    Step m_step = Step::none;
    Outcome m_outcome = Outcome::inProgress;
};

} // namespace orvane
