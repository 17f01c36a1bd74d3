#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// How a status badge is drawn: its kind's colour, and whether a spinner, the
// symbol and the origin show. StatusBadgeLabel and StatusPill read it.
class StatusBadgeStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY changed)
    Q_PROPERTY(QString originLabel READ originLabel WRITE setOriginLabel NOTIFY changed)
    Q_PROPERTY(QString originSymbol READ originSymbol WRITE setOriginSymbol NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QColor capsule READ capsule NOTIFY changed)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY changed)
    Q_PROPERTY(bool showsSymbol READ showsSymbol NOTIFY changed)
    Q_PROPERTY(bool showsOrigin READ showsOrigin NOTIFY changed)

public:
    // The status kinds in the order of the status rules' kinds.
    enum class Kind { Neutral, InProgress, Waiting, Failed, Done };
    Q_ENUM(Kind)

    explicit StatusBadgeStyle(QObject* parent = nullptr);

    static OrvaneColor::Token token(Kind kind);
    static constexpr qreal capsuleOpacity = 0.14;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QString originLabel() const { return m_originLabel; }
    void setOriginLabel(const QString& label);
    QString originSymbol() const { return m_originSymbol; }
    void setOriginSymbol(const QString& symbol);

    QColor color() const;
    QColor capsule() const;
    // In progress shows a spinner in place of any symbol.
    bool showsSpinner() const { return m_kind == Kind::InProgress; }
    bool showsSymbol() const { return !showsSpinner() && !m_symbol.isEmpty(); }
    // The origin shows only with both its label and its symbol.
    bool showsOrigin() const { return !m_originLabel.isEmpty() && !m_originSymbol.isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    Kind m_kind = Kind::Neutral;
    QString m_symbol;
    QString m_originLabel;
    QString m_originSymbol;
};

} // namespace orvane
