#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A symbol drawn in one colour: OrvaneIcon { name: "doc.text"; color: … }.
// A name the icon set does not hold draws nothing (and says so once in the
// log); `known` tells the layout not to keep room for it.
class OrvaneIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    explicit OrvaneIcon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool known() const { return !m_file.isEmpty(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QString m_file;
    QColor m_color = Qt::black;
    QImage m_image; // the last drawing, kept while size and colour stay
};

} // namespace orvane
