#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// How the wave is drawn; every caller uses the defaults.
struct FlowWaveStyle {
    int layers = 5;
    double lineWidth = 2;
    // Base glow radius; 0 or less draws none.
    double glow = 8;
    // Share of half the height a full-scale wave may use.
    double gain = 0.5;
    bool fill = true;
    // Share of the width that fades out at each end.
    double edgeFade = 0.09;

    friend bool operator==(const FlowWaveStyle&, const FlowWaveStyle&) = default;
};

// The displayed amplitude, eased toward the level frame by frame: it rises
// fast and falls three times slower, and a long gap between frames (the
// window was hidden) counts as one short step.
struct FlowWaveEngine {
    static constexpr double firstFrame = 1.0 / 60.0;
    static constexpr double longestStep = 0.05;

    double currentAmp = 0;
    // Seconds; 0 until the first frame.
    double lastTime = 0;

    // Returns the new amplitude.
    double advance(double target, double time);
};

// The live audio level as a few glowing waves that swell with the level and
// breathe slowly while paused. Decorative: no input, hidden from assistive
// technology. It draws at most 60 frames a second and only while it is on
// a shown window.
class FlowWaveItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FlowWave)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
    Q_PROPERTY(double amplitude READ amplitude NOTIFY framesDrawnChanged)

public:
    static constexpr int frameIntervalMs = 17;

    explicit FlowWaveItem(QQuickItem* parent = nullptr);

    static QColor waveColor(bool dark);
    // Segments across a width: one about every 3 points, never fewer than 24.
    static int segments(double width);

    double level() const { return m_level; }
    void setLevel(double level);
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    int framesDrawn() const { return m_framesDrawn; }
    double amplitude() const { return m_engine.currentAmp; }
    const FlowWaveStyle& style() const { return m_style; }
    bool animating() const { return m_frames.isActive(); }

    // Seconds since 1 January 2001; tests hand in their own.
    void setTimeSource(std::function<double()> now);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void levelChanged();
    void pausedChanged();
    void darkChanged();
    void framesDrawnChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateAnimation();

    FlowWaveStyle m_style;
    FlowWaveEngine m_engine;
    double m_level = 0;
    bool m_paused = false;
    bool m_dark = false;
    int m_framesDrawn = 0;
    std::function<double()> m_now;
    QTimer m_frames;
};

} // namespace orvane
