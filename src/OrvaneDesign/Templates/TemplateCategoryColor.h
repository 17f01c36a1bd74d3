#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A template category's colour: TemplateCategoryColor { category: … } gives
// `color`. A null or empty category, or one outside the known six, is drawn
// in the secondary colour.
class TemplateCategoryColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)

public:
    explicit TemplateCategoryColor(QObject* parent = nullptr);

    // The categories with a colour and a sketch of their own.
    enum class Known { meeting, dictation, communication, productivity, specialized, document, none };
    // Compared after lower-casing the whole text; nothing is trimmed.
    static Known known(const QString& category);
    static OrvaneColor::Token token(const QString& category);

    QString category() const { return m_category; }
    void setCategory(const QString& category);
    QColor color() const { return OrvaneColor::shared().color(token(m_category)); }

Q_SIGNALS:
    void changed();

private:
    QString m_category;
};

} // namespace orvane
