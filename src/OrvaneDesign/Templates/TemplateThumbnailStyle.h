#pragma once

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

// The picture of a template: its symbol, its category's colour and a sketch
// ("skeleton") of the note it writes, whose bar lengths follow the template's
// name. TemplateThumbnail draws the rows this gives.
class TemplateThumbnailStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(Variant variant READ variant NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    enum class Variant { Bullets, Paragraphs, Checklist, EmailHeader, Sections };
    Q_ENUM(Variant)

    static constexpr QSizeF size{96, 120};
    // The card's width less 8 points of padding on each side.
    static constexpr qreal skeletonWidth = 80;

    // One line of a skeleton: a leading mark, then a bar, in a row that
    // starts `gapAbove` points below the previous one.
    struct Row {
        enum class Mark { none, dot, box, tickedBox, label };
        // category and secondary are drawn at opacity 0.55, tickedBox in the
        // full category colour, the rest in the quaternary colour.
        enum class Fill { category, quaternary, secondary };
        qreal gapAbove = 0;
        Mark mark = Mark::none;
        qreal barWidth = 0;
        qreal barHeight = 4;
        Fill fill = Fill::quaternary;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit TemplateThumbnailStyle(QObject* parent = nullptr);

    // A null or empty category sketches paragraphs.
    static Variant variant(const QString& category);
    // Between 0.7 and 1.0, fixed by the name's Unicode scalars and the index.
    static double lineWidthFactor(const QString& name, quint32 index);
    static std::vector<Row> skeleton(Variant variant, const QString& name);

    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);
    QString category() const { return m_category; }
    void setCategory(const QString& category);
    QString name() const { return m_name; }
    void setName(const QString& name);

    // The icon, or "doc.text" without one.
    QString symbol() const;
    QColor color() const;
    Variant variant() const { return variant(m_category); }
    // The skeleton's rows for QML, in points: gapAbove, height, hasMark,
    // markWidth, markHeight, markRadius, markFilled, markColor, barWidth,
    // barHeight, barColor.
    QVariantList rows() const;

Q_SIGNALS:
    void changed();

private:
    QString m_icon;
    QString m_category;
    QString m_name;
};

} // namespace orvane
