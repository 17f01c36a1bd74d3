#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// The typeface tokens. heading, title and display are the Sora typeface at
// 20, 24 and 32 points, semibold; the text styles are the platform's own
// family at the sizes of the text styles the views are laid out for. Every
// size scales with the platform's text size: a desktop set to larger text
// gets larger type.
// Points here are the views' logical pixels.
class OrvaneFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(QFont heading READ heading NOTIFY changed)
    Q_PROPERTY(QFont title READ title NOTIFY changed)
    Q_PROPERTY(QFont display READ display NOTIFY changed)
    Q_PROPERTY(QFont largeTitle READ largeTitle NOTIFY changed)
    Q_PROPERTY(QFont headline READ headline NOTIFY changed)
    Q_PROPERTY(QFont body READ body NOTIFY changed)
    Q_PROPERTY(QFont callout READ callout NOTIFY changed)
    Q_PROPERTY(QFont caption READ caption NOTIFY changed)
    Q_PROPERTY(QFont caption2 READ caption2 NOTIFY changed)

public:
    enum class TextStyle { largeTitle, headline, body, callout, caption, caption2 };

    // The text style's size at the platform's standard text size.
    static qreal baseSize(TextStyle style);
    // How much larger the platform's text is than the standard body size;
    // never below 1.
    static qreal scaleFor(const QFont& platformFont);
    // The one builder of the family's tokens. A size grows with the platform's
    // text as its text style does, and every style grows alike here.
    static QFont sora(qreal size, QFont::Weight weight, qreal scale);

    static OrvaneFont& shared();
    static OrvaneFont* create(QQmlEngine*, QJSEngine*);

    static QString family();
    qreal scale() const { return m_scale; }

    // In the places of the title2, title and largeTitle text styles. A
    // heading has one weight wherever it stands, so the weight is the
    // token's and no view sets its own.
    static constexpr QFont::Weight headingWeight = QFont::DemiBold;
    QFont heading() const { return sora(20, headingWeight, m_scale); }
    QFont title() const { return sora(24, headingWeight, m_scale); }
    QFont display() const { return sora(32, headingWeight, m_scale); }

    QFont largeTitle() const { return platform(TextStyle::largeTitle, QFont::Normal); }
    QFont headline() const { return platform(TextStyle::headline, QFont::DemiBold); }
    QFont body() const { return platform(TextStyle::body, QFont::Normal); }
    QFont callout() const { return platform(TextStyle::callout, QFont::Normal); }
    QFont caption() const { return platform(TextStyle::caption, QFont::Normal); }
    QFont caption2() const { return platform(TextStyle::caption2, QFont::Normal); }

    // A token at another weight: font: OrvaneFont.weighted(OrvaneFont.heading, Font.DemiBold)
    Q_INVOKABLE static QFont weighted(QFont font, int weight);
    // A token with letter tracking in points.
    Q_INVOKABLE static QFont tracked(QFont font, qreal spacing);
    // The font with digits of one width, so running times do not jitter.
    Q_INVOKABLE static QFont monospaced(QFont font);

Q_SIGNALS:
    void changed();

protected:
    // Follows the platform's text size when it changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OrvaneFont();
    void updateScale();
    QFont platform(TextStyle style, QFont::Weight weight) const;

    qreal m_scale = 1.0;
};

} // namespace orvane
