#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane::test {

// Finds a view's items by object name and clicks them as a person would.
// Walks the visual tree: items made by a Repeater or a Loader are not
// always QObject children of the item that shows them.
inline QQuickItem* itemNamed(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

inline QQuickItem* itemNamed(QQuickWindow& window, const char* name)
{
    return itemNamed(window.contentItem(), QString::fromLatin1(name));
}

inline bool clickItem(QQuickWindow& window, const char* name)
{
    QQuickItem* item = itemNamed(window, name);
    if (!item || !item->isVisible() || item->width() <= 0) {
        ADD_FAILURE() << "no visible item " << name << (item ? (item->isVisible() ? " (no width)" : " (hidden)") : " (absent)");
        return false;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

inline QString textOf(QQuickWindow& window, const char* name)
{
    QQuickItem* item = itemNamed(window, name);
    return item ? item->property("text").toString() : QString();
}

inline bool shows(QQuickWindow& window, const char* name)
{
    QQuickItem* item = itemNamed(window, name);
    return item && item->isVisible();
}

} // namespace orvane::test
