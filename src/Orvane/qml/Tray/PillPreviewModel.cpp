/*
 * Drives an ordinary RecordingPillModel with invented callbacks, so the preview needs no
 * recording. Time and level are computed from the clock whenever the pill asks; the placement is
 * kept as raw text and mapped only when read.
 */
#include "Tray/PillPreviewModel.h"

#include "Tray/PillPlacementSettings.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr qint64 referenceDateMs = 978'307'200'000;

} // namespace

double PillPreviewModel::demoLevel(double time)
{
    // Runs from 0.25, when both sines are zero as at time 0, to at most 0.25 + 0.35 + 0.2 = 0.8,
    // so the cap only matters if the weights are raised.
    return std::min(1.0, std::abs(std::sin(1.7 * time)) * 0.35 + 0.25 + std::abs(std::sin(4.3 * time)) * 0.2);
}

PillPreviewModel::PillPreviewModel(QObject* parent) : QObject(parent), m_demoStartedAt(QDateTime::currentDateTimeUtc())
{
    FloatingPanel::RecordingPill demo;
    demo.startTime = m_demoStartedAt;
    demo.paused = [] { return false; };
    demo.capturing = [] { return true; };
    // A local copy, so the callback captures the time and not this object.
    const QDateTime started = m_demoStartedAt;
    demo.elapsed = [started] { return double(started.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0; };
    demo.level = [] { return demoLevel(double(QDateTime::currentMSecsSinceEpoch() - referenceDateMs) / 1000.0); };
    m_pill = new RecordingPillModel(demo, [] { return std::optional<NotchPillSpec>(); }, this);
}

QString PillPreviewModel::shownPlacement() const
{
    return rawValue(PillPlacementSettings::shown(pillPlacementFromRawValue(m_placement).value_or(PillPlacement::top)));
}

void PillPreviewModel::setPlacement(const QString& placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    Q_EMIT placementChanged();
}

} // namespace orvane
