/*
 * Gives QML one shared object for the recording colours and a fixed-width form of a font. Scheme
 * changes in OrvaneColor are passed on as schemeChanged, on which bindings read paused again.
 */
#include "Tray/RecordingColors.h"

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QQmlEngine>

namespace orvane {

RecordingColors::RecordingColors()
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &RecordingColors::schemeChanged);
}

RecordingColors* RecordingColors::create(QQmlEngine*, QJSEngine*)
{
    static RecordingColors* shared = [] {
        auto* colors = new RecordingColors();
        // The static pointer outlives any one engine; under JavaScript ownership an engine could
        // delete the object and leave the pointer dangling.
        QQmlEngine::setObjectOwnership(colors, QQmlEngine::CppOwnership);
        return colors;
    }();
    return shared;
}

QColor RecordingColors::paused() const
{
    // The platform's yellow, darkened on light backgrounds to stay legible.
    return OrvaneColor::shared().scheme() == OrvaneColor::Scheme::Dark ? QColor::fromRgb(255, 214, 10)
                                                                       : QColor::fromRgb(214, 160, 0);
}

} // namespace orvane

namespace orvane {

QFont RecordingColors::monospaced(QFont font)
{
    // Families are tried in order and the hint guides the choice if neither is found. Size and
    // weight stay those of the font passed in.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace orvane
