#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include "OrvaneDesign/QmlSupport.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>

#include <array>

namespace orvane {

namespace {

struct Components {
    QRgb light;
    QRgb dark;
};

// Indexed by Token; aliases share their target's row.
constexpr std::array<Components, std::size_t(OrvaneColor::Token::quaternaryLabel) + 1> components{{
    {0xFFF8FAFD, 0xFF0B1320}, // background
    {0xFF0B1320, 0xFFF8FAFD}, // textPrimary
    {0xFFFFFFFF, 0xFF111B2D}, // surface
    {0xFFDDE3EC, 0xFF2E3644}, // border
    {0xFFE5E7EB, 0xFF2A3340}, // divider
    {0xFFF6F7F9, 0xFF18202D}, // surfaceMuted
    {0xFF1E293B, 0xFFF8FAFD}, // textStrong
    {0xFFF6F7F9, 0xFF1A222F}, // surfaceSubtle
    {0xFF667085, 0xFFC7CCD5}, // textSecondary
    {0xFF1A6DBC, 0xFF5599E2}, // accent
    {0xFFFAFAFA, 0xFF0B1320}, // canvas
    {0xFFEDF4FD, 0xFF162030}, // accentSoft
    {0xFF3B4F65, 0xFFA5BAD1}, // textTertiary
    {0xFFB42318, 0xFFDD574B}, // danger
    {0xFFFFFFFF, 0xFFFFFFFF}, // onAccent
    {0xFF0B7643, 0xFF53AE77}, // success
    {0xFFB98935, 0xFFE1AD57}, // warning
    {0xFF3B4F65, 0xFF94ADCA}, // iconMuted
    {0xFF7B8494, 0xFF6B7689}, // controlBorder
    {0xFFFFFFFF, 0xFFF8FAFD}, // knob
    {0xFF525C70, 0xFF8A94A6}, // scrollThumb
    {0xFF3B4F65, 0xFFA5BAD1}, // scrollThumbPressed
    {0xFF7A5700, 0xFFFFD60A}, // paused
    // The floating recording cards are dark in both schemes.
    {0xEB000000, 0xEB000000}, // cardFill
    {0xFF000000, 0xFF000000}, // notchFill
    {0x14FFFFFF, 0x14FFFFFF}, // cardBorder
    {0xFFFFFFFF, 0xFFFFFFFF}, // cardText
    {0xA6FFFFFF, 0xA6FFFFFF}, // cardSecondaryText
    {0x1FFFFFFF, 0x1FFFFFFF}, // cardButton
    {0xFFFFD60A, 0xFFFFD60A}, // cardPaused
    {0xFFFF655C, 0xFFFF655C}, // cardRecording
    {0xFFFF9F0A, 0xFFFF9F0A}, // cardWarning
    {0x73FFFFFF, 0x73FFFFFF}, // closeCross
    {0x1FFFFFFF, 0x1FFFFFFF}, // closeDisc
    {0x2EFFFFFF, 0x2EFFFFFF}, // pillButton
    {0xFF384D70, 0xFF384D70}, // previewTop
    {0xFF1C263D, 0xFF1C263D}, // previewBottom
    {0xFF080808, 0xFF080808}, // previewPanel
    // Behind a modal dialog: the page dimmed enough to read as set aside,
    // in the dark scheme too, where a tint of the page's own colour barely shows.
    {0x59000000, 0x99000000}, // scrim
    // The light values are the darker, higher-contrast variants, so that
    // text in these colours stays readable on the light backgrounds.
    {0xFFB80012, 0xFFFF655C}, // systemRed
    {0xFFA82C00, 0xFFFF9F0A}, // systemOrange
    {0xFF1F7A36, 0xFF30D158}, // systemGreen
    {0xFF0040DD, 0xFF4DA3FF}, // systemBlue
    {0xFF8944AB, 0xFFD083F7}, // systemPurple
    {0xFFD30F45, 0xFFFF375F}, // systemPink
    {0xFF00768A, 0xFF40C8E0}, // systemTeal
    {0xFF3634A3, 0xFF8583FF}, // systemIndigo
    {0xFF7F6545, 0xFFAC8E68}, // systemBrown
    {0x99000000, 0x8CFFFFFF}, // secondaryLabel
    {0x8C000000, 0x80FFFFFF}, // tertiaryLabel
    {0x1A000000, 0x1AFFFFFF}, // quaternaryLabel
}};

// Qt Quick's controls take the application palette only when it changes: a
// window made after the last change draws them in the style's own palette
// (a scroll bar's thumb in a grey that barely shows on its track) until the
// next change. Each window is therefore told of the application palette as
// it is first shown, as a change would tell it, so that a window looks the
// same whether it opened before or after the appearance was set.
class PaletteForNewWindows final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                QEvent changed(QEvent::ApplicationPaletteChange);
                QCoreApplication::sendEvent(window, &changed);
            }
        }
        return false;
    }
};

void givePaletteToNewWindows(QGuiApplication& application)
{
    static QPointer<PaletteForNewWindows> filter;
    if (filter)
        return;
    filter = new PaletteForNewWindows(&application);
    application.installEventFilter(filter);
}

} // namespace

QColor OrvaneColor::resolve(Token token, Scheme scheme)
{
    const Components& c = components[std::size_t(token)];
    return QColor::fromRgba(scheme == Scheme::Dark ? c.dark : c.light);
}

OrvaneColor& OrvaneColor::shared()
{
    static OrvaneColor instance;
    return instance;
}

OrvaneColor* OrvaneColor::create(QQmlEngine*, QJSEngine*)
{
    return sharedForQml<OrvaneColor>();
}

void OrvaneColor::setScheme(Scheme scheme)
{
    shadeScrollBars(scheme);
    if (assignChanged(m_scheme, scheme))
        Q_EMIT schemeChanged();
}

// Qt's scroll bars draw their thumb in the palette's mid shade (dark while
// held); the shades the desktop palette derives from the window colour hardly
// stand out from the track. The palette is set again on every scheme set,
// since the appearance is applied to it just before.
void OrvaneColor::shadeScrollBars(Scheme scheme)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    givePaletteToNewWindows(*application);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Mid, resolve(Token::scrollThumb, scheme));
    palette.setColor(QPalette::Dark, resolve(Token::scrollThumbPressed, scheme));
    QGuiApplication::setPalette(palette);
}

QColor OrvaneColor::withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

} // namespace orvane
