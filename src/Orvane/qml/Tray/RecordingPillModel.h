#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The notch layout of the pill: the gap kept free for the camera housing
// and the height of the bar beside it.
struct NotchPillSpec {
    double gap = 0;
    double barHeight = 0;

    friend bool operator==(const NotchPillSpec&, const NotchPillSpec&) = default;
};

// The floating recording pill. It lives outside the application's views,
// so it observes nothing: it reads the recording through the pill's
// closures, the time and state every half second and the level ten times a
// second. A new pill starts at 00:00, not paused, capturing, not
// blinking. Each property notifies only when its value changed, and the dot
// moves in the level's steps, so a pill whose time and state stand still
// asks for no frame at all.
class RecordingPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the floating panel")
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY stateChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY stateChanged)
    // Empty while the audio is kept safely.
    Q_PROPERTY(QString storageWarning READ storageWarning NOTIFY stateChanged)
    // Empty while every source of the recording is there; else the short
    // word the pill shows and the sentence a screen reader reads.
    Q_PROPERTY(QString captureLabel READ captureLabel NOTIFY stateChanged)
    Q_PROPERTY(QString captureWarning READ captureWarning NOTIFY stateChanged)
    // The one state the pill's status place shows, most pressing first, and
    // every word that place may ever show: it is kept as wide as the widest,
    // so the pill never changes width and its buttons never move under the
    // pointer.
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY stateChanged)
    Q_PROPERTY(QString statusDescription READ statusDescription NOTIFY stateChanged)
    Q_PROPERTY(QStringList statusWords READ statusWords CONSTANT)
    Q_PROPERTY(bool pulse READ pulse NOTIFY ticked)
    Q_PROPERTY(QString dotColor READ dotColorName NOTIFY stateChanged)
    Q_PROPERTY(double dotOpacity READ dotOpacity NOTIFY dotChanged)
    Q_PROPERTY(double dotScale READ dotScale NOTIFY dotChanged)
    Q_PROPERTY(QString pauseIcon READ pauseIcon NOTIFY stateChanged)
    Q_PROPERTY(QString pauseTooltip READ pauseTooltip NOTIFY stateChanged)
    Q_PROPERTY(bool notch READ notch NOTIFY layoutChanged)
    Q_PROPERTY(double gap READ gap NOTIFY layoutChanged)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY layoutChanged)

public:
    enum class DotColor { red, yellow, orange };
    enum class Status { Clear, CaptureSourceGone, StorageAtRisk };
    Q_ENUM(Status)

    static constexpr int tickMs = 500;
    static constexpr int levelSampleMs = 100;
    // The blink's ease between the dot's two opacities.
    static constexpr int blinkFadeMs = 500;
    static constexpr double compactGap = 8;
    static constexpr double compactHeight = 30;

    // The level the dot shows: none while paused or while no audio arrives.
    static double dotLevel(bool paused, bool capturing, double level);
    static DotColor dotColor(bool paused, bool capturing);
    // Steady while paused, else blinking with the pulse: the opacity the
    // dot eases toward.
    static double dotOpacity(bool paused, bool pulse);
    // A gone source first (nothing may be recorded), then the disk.
    static Status statusOf(bool captureSourceGone, bool storageAtRisk);
    static QStringList statusWords();
    // Ease in and out over progress 0…1.
    static double blinkEase(double progress);

    RecordingPillModel(FloatingPanel::RecordingPill pill, std::function<std::optional<NotchPillSpec>()> notchLayout,
                       QObject* parent = nullptr);

    QString elapsedText() const;
    double elapsed() const { return m_elapsed; }
    bool paused() const { return m_paused; }
    bool capturing() const { return m_capturing; }
    QString storageWarning() const { return m_storageWarning; }
    QString captureLabel() const { return m_captureLabel; }
    QString captureWarning() const { return m_captureWarning; }
    Status status() const { return statusOf(!m_captureLabel.isEmpty(), !m_storageWarning.isEmpty()); }
    QString statusWord() const;
    QString statusDescription() const;
    bool pulse() const { return m_pulse; }
    QString dotColorName() const;
    // The opacity shown now, part way through the blink's ease.
    double dotOpacity() const { return m_shownOpacity; }
    double dotScale() const { return 1 + 0.6 * m_level; }
    QString pauseIcon() const;
    QString pauseTooltip() const;
    bool notch() const { return m_notch.has_value(); }
    double gap() const { return m_notch ? m_notch->gap : compactGap; }
    double barHeight() const { return m_notch ? m_notch->barHeight : compactHeight; }

    // Stops the timers; the panel's tests and the preview's still frame
    // drive the pill by hand.
    void stopTimers();

    Q_INVOKABLE void tick();
    // Reads the level and moves the blink's ease on by one sample.
    Q_INVOKABLE void sampleLevel();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void open();

Q_SIGNALS:
    void ticked();
    void elapsedTextChanged();
    void stateChanged();
    void dotChanged();
    void layoutChanged();

private:
    void readLayout();
    // Whether the shown opacity moved.
    bool stepBlink();

    FloatingPanel::RecordingPill m_pill;
    std::function<std::optional<NotchPillSpec>()> m_notchLayout;
    std::optional<NotchPillSpec> m_notch;
    double m_elapsed = 0;
    bool m_paused = false;
    bool m_capturing = true;
    QString m_storageWarning;
    QString m_captureLabel;
    QString m_captureWarning;
    bool m_pulse = false;
    double m_level = 0;
    double m_fadeFrom = 1;
    double m_shownOpacity = 1;
    int m_fadeSamples = 0;
    QTimer m_tick;
    QTimer m_levelTimer;
};

} // namespace orvane
