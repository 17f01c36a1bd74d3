#include "OrvaneDesign/Tokens/OrvaneFont.h"

#include "OrvaneDesign/QmlSupport.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>

namespace orvane {

namespace {
// The body size the text styles were drawn for: a desktop whose text is this
// size draws every style at its base size.
constexpr qreal standardBodySize = 13;

// Each weight selects its file by style name, so a weight between two files
// takes the lighter one rather than whichever the font matcher finds nearer.
QString soraStyle(int weight)
{
    if (weight < 200)
        return QStringLiteral("Thin");
    if (weight < 300)
        return QStringLiteral("ExtraLight");
    if (weight < 400)
        return QStringLiteral("Light");
    if (weight < 600)
        return QStringLiteral("Regular");
    if (weight < 700)
        return QStringLiteral("SemiBold");
    if (weight < 800)
        return QStringLiteral("Bold");
    return QStringLiteral("ExtraBold");
}

int pixels(qreal size, qreal scale)
{
    return std::max(1, int(std::lround(size * scale)));
}
} // namespace

qreal OrvaneFont::baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::headline:
        return 13;
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    // A point larger than the reference's caption: small print at 10
    // pixels is hard to read on the common 96-dpi screens.
    case TextStyle::caption:
        return 11;
    case TextStyle::caption2:
        return 10;
    }
    return standardBodySize;
}

qreal OrvaneFont::scaleFor(const QFont& platformFont)
{
    // Text never shrinks below the sizes the views were laid out for: a bare
    // X session's 9-point default would make captions unreadable.
    const int pixelSize = QFontInfo(platformFont).pixelSize();
    return std::max(1.0, pixelSize / standardBodySize);
}

QFont OrvaneFont::sora(qreal size, QFont::Weight weight, qreal scale)
{
    QFont font(family());
    font.setPixelSize(pixels(size, scale));
    return weighted(font, weight);
}

OrvaneFont& OrvaneFont::shared()
{
    static OrvaneFont instance;
    return instance;
}

OrvaneFont* OrvaneFont::create(QQmlEngine*, QJSEngine*)
{
    return sharedForQml<OrvaneFont>();
}

OrvaneFont::OrvaneFont()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Whatever draws with the tokens draws with the module's faces: the
        // family is the module's own, and no system font stands in for it.
        OrvaneDesign::registerFonts();
        updateScale();
        qGuiApp->installEventFilter(this);
    }
}

bool OrvaneFont::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange)
        updateScale();
    return QObject::eventFilter(watched, event);
}

QString OrvaneFont::family()
{
    // The module's own rewrite of Sora, under a name of its own: see
    // Tokens/sora-truetype.py.
    return QStringLiteral("Orvane Sora");
}

void OrvaneFont::updateScale()
{
    const qreal scale = scaleFor(QGuiApplication::font());
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    Q_EMIT changed();
}

QFont OrvaneFont::platform(TextStyle style, QFont::Weight weight) const
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels(baseSize(style), m_scale));
    font.setWeight(weight);
    return font;
}

QFont OrvaneFont::weighted(QFont font, int weight)
{
    font.setWeight(QFont::Weight(weight));
    if (font.family() == family())
        font.setStyleName(soraStyle(weight));
    return font;
}

QFont OrvaneFont::monospaced(QFont font)
{
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont OrvaneFont::tracked(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace orvane
