#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// The palette. Every token has a light and a dark value and follows the
// scheme set here; the application sets the scheme from the appearance it
// applied (the user's choice or the desktop's preference), so views bind to a
// token and never ask which scheme is drawn. One process-wide instance serves
// C++ and every QML engine.
class OrvaneColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Scheme scheme READ scheme WRITE setScheme NOTIFY schemeChanged)

    Q_PROPERTY(QColor background READ background NOTIFY schemeChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY schemeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY schemeChanged)
    Q_PROPERTY(QColor text READ text NOTIFY schemeChanged)
    Q_PROPERTY(QColor border READ border NOTIFY schemeChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceMuted READ surfaceMuted NOTIFY schemeChanged)
    Q_PROPERTY(QColor textStrong READ textStrong NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceSubtle READ surfaceSubtle NOTIFY schemeChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY schemeChanged)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY schemeChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY schemeChanged)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY schemeChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY schemeChanged)
    Q_PROPERTY(QColor link READ link NOTIFY schemeChanged)
    Q_PROPERTY(QColor success READ success NOTIFY schemeChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY schemeChanged)
    Q_PROPERTY(QColor statusLive READ statusLive NOTIFY schemeChanged)
    Q_PROPERTY(QColor statusFailed READ statusFailed NOTIFY schemeChanged)
    Q_PROPERTY(QColor iconMuted READ iconMuted NOTIFY schemeChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY schemeChanged)
    Q_PROPERTY(QColor knob READ knob NOTIFY schemeChanged)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY schemeChanged)
    Q_PROPERTY(QColor scrollThumbPressed READ scrollThumbPressed NOTIFY schemeChanged)
    Q_PROPERTY(QColor paused READ paused NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor notchFill READ notchFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardText READ cardText NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardSecondaryText READ cardSecondaryText NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardButton READ cardButton NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardPaused READ cardPaused NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardRecording READ cardRecording NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardWarning READ cardWarning NOTIFY schemeChanged)
    Q_PROPERTY(QColor closeCross READ closeCross NOTIFY schemeChanged)
    Q_PROPERTY(QColor closeDisc READ closeDisc NOTIFY schemeChanged)
    Q_PROPERTY(QColor pillButton READ pillButton NOTIFY schemeChanged)
    Q_PROPERTY(QColor previewTop READ previewTop NOTIFY schemeChanged)
    Q_PROPERTY(QColor previewBottom READ previewBottom NOTIFY schemeChanged)
    Q_PROPERTY(QColor previewPanel READ previewPanel NOTIFY schemeChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY schemeChanged)

    Q_PROPERTY(QColor systemRed READ systemRed NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemOrange READ systemOrange NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemGreen READ systemGreen NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemBlue READ systemBlue NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemPurple READ systemPurple NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemPink READ systemPink NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemTeal READ systemTeal NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemIndigo READ systemIndigo NOTIFY schemeChanged)
    Q_PROPERTY(QColor systemBrown READ systemBrown NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel NOTIFY schemeChanged)
    Q_PROPERTY(QColor quaternaryLabel READ quaternaryLabel NOTIFY schemeChanged)

public:
    enum class Scheme { Light, Dark };
    Q_ENUM(Scheme)

    // The palette's own colours in declaration order, then the system colours
    // that the shared controls draw with, then the aliases. An alias is an
    // enumerator with its target's value, so it can never become a colour of
    // its own.
    enum class Token {
        background,
        textPrimary,
        surface,
        border,
        divider,
        surfaceMuted,
        textStrong,
        surfaceSubtle,
        textSecondary,
        accent,
        canvas,
        accentSoft,
        textTertiary,
        danger,
        onAccent,
        success,
        warning,
        iconMuted,
        // The edge of a control that must be seen to be found (a switch's
        // track, a button's or a field's border), and a switch's knob.
        controlBorder,
        knob,
        // A scroll bar's thumb at rest and held, which must be found on its
        // track; Qt's own scroll bars draw it, so the application palette
        // carries it (see setScheme).
        scrollThumb,
        scrollThumbPressed,
        // A paused recording's colour, readable as text on the page.
        paused,
        // The floating recording cards and the pill placement preview.
        cardFill,
        notchFill,
        cardBorder,
        cardText,
        cardSecondaryText,
        cardButton,
        cardPaused,
        cardRecording,
        cardWarning,
        closeCross,
        closeDisc,
        pillButton,
        previewTop,
        previewBottom,
        previewPanel,
        scrim,
        // Linux has no named system colours; these stand in for the ones the
        // controls are drawn with, readable on both schemes' backgrounds.
        systemRed,
        systemOrange,
        systemGreen,
        systemBlue,
        systemPurple,
        systemPink,
        systemTeal,
        systemIndigo,
        systemBrown,
        secondaryLabel,
        tertiaryLabel,
        quaternaryLabel,

        text = textPrimary,
        link = accent,
        statusLive = accent,
        statusFailed = danger,
    };
    Q_ENUM(Token)

    static QColor resolve(Token token, Scheme scheme);

    static OrvaneColor& shared();
    static OrvaneColor* create(QQmlEngine*, QJSEngine*);

    Scheme scheme() const { return m_scheme; }
    void setScheme(Scheme scheme);

    QColor color(Token token) const { return resolve(token, m_scheme); }

    QColor background() const { return color(Token::background); }
    QColor textPrimary() const { return color(Token::textPrimary); }
    QColor surface() const { return color(Token::surface); }
    QColor text() const { return color(Token::text); }
    QColor border() const { return color(Token::border); }
    QColor divider() const { return color(Token::divider); }
    QColor surfaceMuted() const { return color(Token::surfaceMuted); }
    QColor textStrong() const { return color(Token::textStrong); }
    QColor surfaceSubtle() const { return color(Token::surfaceSubtle); }
    QColor textSecondary() const { return color(Token::textSecondary); }
    QColor accent() const { return color(Token::accent); }
    QColor canvas() const { return color(Token::canvas); }
    QColor accentSoft() const { return color(Token::accentSoft); }
    QColor textTertiary() const { return color(Token::textTertiary); }
    QColor danger() const { return color(Token::danger); }
    QColor onAccent() const { return color(Token::onAccent); }
    QColor link() const { return color(Token::link); }
    QColor success() const { return color(Token::success); }
    QColor warning() const { return color(Token::warning); }
    QColor statusLive() const { return color(Token::statusLive); }
    QColor statusFailed() const { return color(Token::statusFailed); }
    QColor iconMuted() const { return color(Token::iconMuted); }
    QColor controlBorder() const { return color(Token::controlBorder); }
    QColor knob() const { return color(Token::knob); }
    QColor scrollThumb() const { return color(Token::scrollThumb); }
    QColor scrollThumbPressed() const { return color(Token::scrollThumbPressed); }
    QColor paused() const { return color(Token::paused); }
    QColor cardFill() const { return color(Token::cardFill); }
    QColor notchFill() const { return color(Token::notchFill); }
    QColor cardBorder() const { return color(Token::cardBorder); }
    QColor cardText() const { return color(Token::cardText); }
    QColor cardSecondaryText() const { return color(Token::cardSecondaryText); }
    QColor cardButton() const { return color(Token::cardButton); }
    QColor cardPaused() const { return color(Token::cardPaused); }
    QColor cardRecording() const { return color(Token::cardRecording); }
    QColor cardWarning() const { return color(Token::cardWarning); }
    QColor closeCross() const { return color(Token::closeCross); }
    QColor closeDisc() const { return color(Token::closeDisc); }
    QColor pillButton() const { return color(Token::pillButton); }
    QColor previewTop() const { return color(Token::previewTop); }
    QColor previewBottom() const { return color(Token::previewBottom); }
    QColor previewPanel() const { return color(Token::previewPanel); }
    QColor scrim() const { return color(Token::scrim); }

    QColor systemRed() const { return color(Token::systemRed); }
    QColor systemOrange() const { return color(Token::systemOrange); }
    QColor systemGreen() const { return color(Token::systemGreen); }
    QColor systemBlue() const { return color(Token::systemBlue); }
    QColor systemPurple() const { return color(Token::systemPurple); }
    QColor systemPink() const { return color(Token::systemPink); }
    QColor systemTeal() const { return color(Token::systemTeal); }
    QColor systemIndigo() const { return color(Token::systemIndigo); }
    QColor systemBrown() const { return color(Token::systemBrown); }
    QColor secondaryLabel() const { return color(Token::secondaryLabel); }
    QColor tertiaryLabel() const { return color(Token::tertiaryLabel); }
    QColor quaternaryLabel() const { return color(Token::quaternaryLabel); }

    // The same colour with its alpha multiplied, for the tinted fills.
    Q_INVOKABLE static QColor withOpacity(const QColor& color, qreal opacity);

Q_SIGNALS:
    void schemeChanged();

private:
    OrvaneColor() = default;
    static void shadeScrollBars(Scheme scheme);

    Scheme m_scheme = Scheme::Light;
};

} // namespace orvane
