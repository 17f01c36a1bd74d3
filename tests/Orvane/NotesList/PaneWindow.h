/*
 * Loads one QML pane into a shown window and lets a test look through its items and send it mouse
 * and key input. The constructor does the loading and waiting and leaves its outcome in a message,
 * so a test has to find failure() empty before it uses the rest. Lookups all walk the window's
 * item tree, and what they return goes on to click(). The items belong to the view and are valid
 * only as long as this object.
 */
#pragma once

#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include "support/ViewShots.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvane::test {

// One pane of the application's QML modules, handed its view model as the
// application hands it, in a real, shown and active window.
class PaneWindow {
public:
    PaneWindow(const QString& qrcPath, const QVariantMap& properties, QSize size = largeWindow.size)
        : m_view(std::make_unique<QQuickView>())
    {
        // Records the message without returning: the pane is still loaded, and a later failure
        // replaces this text.
        if (QGuiApplication::platformName() != u"xcb")
            m_failure = QStringLiteral("the view tests need QT_QPA_PLATFORM=xcb and the test session's X server");
        OrvaneDesign::registerFonts();
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to come before setSource, which creates the root object: the initial properties are
        // applied during that creation, so required properties would otherwise be unset.
        m_view->setInitialProperties(properties);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/") + qrcPath));
        if (m_view->status() != QQuickView::Ready || !m_view->rootObject()) {
            QStringList errors;
            for (const QQmlError& error : m_view->errors())
                errors.append(error.toString());
            m_failure = errors.join(QLatin1Char('\n'));
            return;
        }
        m_view->resize(size);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) {
            m_failure = QStringLiteral("the window was never exposed");
            return;
        }
        m_view->requestActivate();
        if (!QTest::qWaitForWindowActive(m_view.get()))
            m_failure = QStringLiteral("the window never became active");
    }

    QString failure() const { return m_failure; }
    QQuickView& window() { return *m_view; }
    QQuickItem* root() const { return m_view->rootObject(); }

    QQuickItem* item(const QString& objectName) const
    {
        // Delegates have no object parent: the item tree finds them.
        if (QQuickItem* shown = find([&objectName](QQuickItem* item) { return item->objectName() == objectName; }))
            return shown;
        // Reached when no visible item has the name. It searches the object tree and ignores
        // visibility, so a non-null result does not prove that the item is on screen.
        return m_view->contentItem()->findChild<QQuickItem*>(objectName);
    }

    // The first visible item matching the predicate, in item order.
    QQuickItem* find(const std::function<bool(QQuickItem*)>& matches) const { return find(m_view->contentItem(), matches); }

    // A visible item whose "text" property reads exactly this.
    QQuickItem* text(const QString& text) const
    {
        // An item without a "text" property reads as an empty string here, so searching for an
        // empty text matches the first visible item of that kind.
        return find([&text](QQuickItem* item) { return item->property("text").toString() == text; });
    }

    // The visible row delegate showing this session or note.
    QQuickItem* row(const char* idProperty, const QString& id) const
    {
        return find([&](QQuickItem* item) { return item->property(idProperty).toString() == id; });
    }

    bool shows(const QString& text) const { return this->text(text) != nullptr; }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!item) {
            ADD_FAILURE() << "nothing shown to click";
            return;
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_view.get(), button, Qt::NoModifier, centre.toPoint());
    }

    void key(Qt::Key key) { QTest::keyClick(m_view.get(), key); }

    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }

private:
    static QQuickItem* find(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches)
    {
        // A hidden item ends the search of its whole subtree. Visibility is not opacity: a fully
        // transparent item still counts as visible.
        if (!item->isVisible())
            return nullptr;
        if (matches(item))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child, matches))
                return found;
        }
        return nullptr;
    }

    std::unique_ptr<QQuickView> m_view;
    QString m_failure;
};

} // namespace orvane::test
