/*
 * Builds a real QML window from source text and lets a test drive it with synthetic mouse clicks.
 * The constructor compiles the text, puts the caller's objects in the root context, creates the
 * window and waits until it is exposed. After that the finders walk the live item tree anew on
 * each call, and their result is what click() takes. The finders and click() read the window
 * without checking it, so they need a construction that succeeded.
 */
#pragma once

#include "support/RunTask.h"

#include <QDir>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace orvane::test {

// A window made from QML text with the named objects in its context, on
// the test session's X server, and the finding and clicking of its items.
class NoteDetailWindow {
public:
    NoteDetailWindow(const QByteArray& qml, std::initializer_list<std::pair<QString, QObject*>> objects)
    {
        QQmlComponent component(&engine);
        // The QML has no file on disk; this URL is the base for its relative references and the
        // name shown in its errors.
        component.setData(qml, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("NoteDetailWindow.qml"))));
        // The modules' plugins may load asynchronously.
        (void)QTest::qWaitFor([&] { return component.status() != QQmlComponent::Loading; }, 10000);
        // Set before create(), because bindings are first evaluated there and would otherwise find
        // the names undefined.
        for (const auto& [name, object] : objects)
            engine.rootContext()->setContextProperty(name, object);
        // The window stays null if the QML fails or its root is no QQuickWindow. ADD_FAILURE does
        // not end the test, so a caller must check it before going on.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            QStringList errors;
            for (const QQmlError& error : component.errors())
                errors.append(error.toString());
            ADD_FAILURE() << "status " << component.status() << ": " << errors.join(u'\n').toStdString();
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Every item of the window's scene, popups included.
    QList<QQuickItem*> items() const
    {
        // The list is its own breadth-first queue: children are appended while the loop advances.
        // It goes by index because append may reallocate and invalidate iterators.
        QList<QQuickItem*> all{window->contentItem()};
        for (qsizetype i = 0; i < all.size(); ++i)
            all.append(all.at(i)->childItems());
        return all;
    }

    // Unlike visible(), this also returns hidden items; null if there is no match.
    QQuickItem* find(const char* name) const
    {
        for (QQuickItem* item : items()) {
            if (item->objectName() == QLatin1String(name))
                return item;
        }
        return nullptr;
    }

    // The first visible item with that object name.
    QQuickItem* visible(const char* name) const
    {
        for (QQuickItem* item : items()) {
            if (item->objectName() == QLatin1String(name) && item->isVisible())
                return item;
        }
        return nullptr;
    }

    QQuickItem* button(const QString& text) const
    {
        for (QQuickItem* item : items()) {
            if (item->isVisible() && item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }

    // A null point means the centre: a 200 by 40 item is clicked at (100, 20). An explicit (0, 0)
    // counts as null too.
    void click(QQuickItem* item, QPointF at = {}) const
    {
        const QPointF local = at.isNull() ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    }

    // Declared before the window so that it is destroyed after it; the window's items still use
    // the engine while they go.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace orvane::test
