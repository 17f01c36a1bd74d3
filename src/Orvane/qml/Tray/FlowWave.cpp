/*
 * Paints the audio level as layered waves. A timer asks for repaints while the item is on a shown
 * window, and each paint() reads the clock, eases the amplitude toward its target, strokes the
 * layers and fades both ends. The level and the pause flag are only stored when set and take
 * effect with the next frame, whereas a change of colour scheme asks for a repaint itself. The
 * engine carries the amplitude and the last frame's time from one paint to the next.
 */
#include "Tray/FlowWave.h"

#include "OrvaneAudioCore/FlowWaveModel.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The wave's clock counts from 1 January 2001, UTC.
constexpr qint64 referenceDateMs = 978'307'200'000;

double secondsSinceReferenceDate()
{
    return double(QDateTime::currentMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// One layer's line across the item at time t, `n` segments long.
QPainterPath wavePath(const FlowWaveModel::Layer& layer, double t, int n, double w, double mid, double peak, double a)
{
    QPainterPath line;
    // n segments need n + 1 points, so the loop includes n and the line ends exactly at w.
    for (int i = 0; i <= n; ++i) {
        const double x = double(i) / n;
        // The painter's y grows downward, so a positive wave value is subtracted to rise above the
        // middle.
        const double y = mid - peak * a * FlowWaveModel::value(x, t, layer.amplitude, layer.phase, layer.speed);
        if (i == 0)
            line.moveTo(0, y);
        else
            line.lineTo(w * x, y);
    }
    return line;
}

// Both ends fade out over what is painted so far.
void fadeEdges(QPainter& painter, double edgeFade, double w, double h)
{
    QLinearGradient fade(0, 0, w, 0);
    fade.setColorAt(0, Qt::transparent);
    // With edgeFade 0.09 and a width of 200, the wave is at full strength from 18 to 182.
    fade.setColorAt(edgeFade, Qt::black);
    fade.setColorAt(1 - edgeFade, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    // DestinationIn multiplies what is already painted by the gradient's alpha; the black itself
    // never shows. It therefore has to run after the last layer.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(QRectF(0, 0, w, h), fade);
}

} // namespace

double FlowWaveEngine::advance(double target, double time)
{
    // A lastTime of 0 marks the first frame, which has no predecessor to measure from. Later a gap
    // of 2 s counts as 0.05 s, so the wave does not jump when it comes back.
    const double dt = lastTime == 0 ? firstFrame : std::min(time - lastTime, longestStep);
    lastTime = time;
    // The time source may step backwards, as a wall clock does when it is set; dt then counts as
    // 0, and the next frame is measured from the new time.
    currentAmp = FlowWaveModel::smoothed(currentAmp, target, std::max(dt, 0.0));
    return currentAmp;
}

FlowWaveItem::FlowWaveItem(QQuickItem* parent) : QQuickPaintedItem(parent), m_now(&secondsSinceReferenceDate)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    m_frames.setInterval(frameIntervalMs);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, [this] { update(); });
    connect(this, &QQuickItem::visibleChanged, this, &FlowWaveItem::updateAnimation);
}

QColor FlowWaveItem::waveColor(bool dark)
{
    static const QColor darkColor = QColor::fromRgb(0, 145, 255);
    static const QColor lightColor = QColor::fromRgb(0, 111, 234);
    return dark ? darkColor : lightColor;
}

int FlowWaveItem::segments(double width)
{
    // A width of 120 gives 40 segments; a width of 60 would give 20 and is raised to 24.
    return std::max(int(width / 3.0), 24);
}

void FlowWaveItem::setLevel(double level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

void FlowWaveItem::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    Q_EMIT pausedChanged();
}

void FlowWaveItem::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged();
}

void FlowWaveItem::setTimeSource(std::function<double()> now)
{
    m_now = std::move(now);
}

void FlowWaveItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The window is null when the item leaves its scene, and updateAnimation() then stops the
        // timer. UniqueConnection avoids a second connection when the item returns to the same
        // window.
        if (value.window)
            connect(value.window, &QWindow::visibleChanged, this, &FlowWaveItem::updateAnimation, Qt::UniqueConnection);
        updateAnimation();
    }
}

void FlowWaveItem::updateAnimation()
{
    const bool onScreen = isVisible() && window() && window()->isVisible();
    // Starting a running QTimer would begin its interval anew and delay the next frame, so only an
    // idle one is started.
    if (onScreen && !m_frames.isActive())
        m_frames.start();
    else if (!onScreen)
        m_frames.stop();
}

void FlowWaveItem::paint(QPainter* painter)
{
    const double t = m_now();
    const double target = FlowWaveModel::targetAmplitude(m_paused, m_level, t, 0.06);
    const double a = m_engine.advance(target, t);
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;

    const QColor color = waveColor(m_dark);
    const int n = segments(w);
    const double mid = h / 2;
    const double peak = mid * m_style.gain;
    const std::vector<FlowWaveModel::Layer> layers = FlowWaveModel::layers(m_style.layers);

    painter->setRenderHint(QPainter::Antialiasing);
    // Reverse order paints the first layer last, on top of the others.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        const QPainterPath line = wavePath(*layer, t, n, w, mid, peak, a);
        if (m_style.fill) {
            QPainterPath area = line;
            area.lineTo(w, mid);
            area.lineTo(0, mid);
            area.closeSubpath();
            // The shade is strongest at the upper peak and reaches zero at the middle. Beyond its
            // end a gradient keeps its last colour, so the parts of the area below the middle stay
            // unfilled.
            QLinearGradient shade(0, mid - peak, 0, mid);
            shade.setColorAt(0, withAlpha(color, layer->opacity * 0.16));
            shade.setColorAt(1, withAlpha(color, 0));
            painter->fillPath(area, shade);
        }
        if (m_style.glow > 0) {
            // A wide, faint stroke under the line stands in for the blur:
            // it grows with the amplitude as the glow does.
            const double radius = (a * 0.9 + 0.35) * m_style.glow;
            // With glow 8 and line width 2, this stroke is 4.8 wide at amplitude 0 and 12 wide at
            // amplitude 1.
            QPen glow(withAlpha(color, 0.55 * layer->opacity * 0.35), m_style.lineWidth + radius, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            painter->strokePath(line, glow);
        }
        QPen pen(withAlpha(color, layer->opacity), m_style.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter->strokePath(line, pen);
    }

    fadeEdges(*painter, m_style.edgeFade, w, h);

    // The signal below also announces the amplitude property, which advance() changed in this
    // frame.
    ++m_framesDrawn;
    Q_EMIT framesDrawnChanged();
}

} // namespace orvane
