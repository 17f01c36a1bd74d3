#pragma once

#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvane::test {

// A view's QML in a real window, found and driven the way a person would:
// by what it shows and with the mouse and the keyboard.
class ViewDriver {
public:
    // `qml` is a Window holding the view.
    explicit ViewDriver(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/view-test.qml")));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Keys go to the active window; Xvfb has no window manager to make it so.
        m_window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    QQuickWindow& window() { return *m_window; }
    QQmlEngine& engine() { return m_engine; }

    // The first visible item, depth first, that passes the test.
    QQuickItem* find(const std::function<bool(QQuickItem*)>& test) const { return find(m_window->contentItem(), test); }

    static QQuickItem* find(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (test(root))
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = find(child, test))
                return found;
        }
        return nullptr;
    }

    QQuickItem* named(const QString& objectName) const
    {
        return find([&objectName](QQuickItem* item) { return item->objectName() == objectName; });
    }

    // A visible text, label or button showing exactly this text.
    QQuickItem* showing(const QString& text) const
    {
        return find([&text](QQuickItem* item) {
            const QVariant shown = item->property("text");
            return shown.isValid() && shown.toString() == text;
        });
    }

    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) const
    {
        return QTest::qWaitFor(condition, milliseconds);
    }
    bool waitShowing(const QString& text) const
    {
        return waitFor([&] { return showing(text) != nullptr; });
    }
    bool waitGone(const QString& text) const
    {
        return waitFor([&] { return showing(text) == nullptr; });
    }

    // Until the next frame is on screen: items shown a moment ago (a popup
    // centring itself, a list laying out its rows) are where they are drawn.
    void settle()
    {
        QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
        m_window->update();
        swapped.wait(2000);
    }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(item);
        settle();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseMove(m_window.get(), centre.toPoint());
        QTest::mouseClick(m_window.get(), button, Qt::NoModifier, centre.toPoint());
    }
    void click(const QString& text, Qt::MouseButton button = Qt::LeftButton) { click(showing(text), button); }

    // Each character as the key that types it (Key_unknown beyond ASCII
    // letters and digits, which text fields take by its text alone).
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const QChar upper = c.toUpper();
            const bool plain = upper.unicode() < 128 && upper.isLetterOrNumber();
            const Qt::Key code = plain ? Qt::Key(upper.unicode()) : (c == u' ' ? Qt::Key_Space : Qt::Key_unknown);
            QTest::sendKeyEvent(QTest::Press, m_window.get(), code, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, m_window.get(), code, QString(c), Qt::NoModifier);
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_window.get(), key, modifiers); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace orvane::test
