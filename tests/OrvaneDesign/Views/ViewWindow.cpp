/*
 * Loads a QML snippet into a QQuickView, shows it and waits until the window is exposed and
 * active, since key events need an active window. Problems on the way are kept as text for
 * failure() instead of being thrown. Lookups then walk the item tree from the root, and clicks and
 * keys are sent to the window through QTest.
 */
#include "OrvaneDesign/Views/ViewWindow.h"

#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

namespace orvane::test {

namespace {

void collectTexts(QQuickItem* item, QStringList& texts)
{
    // Leaves out the whole subtree, since the children of a hidden item are not shown either.
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

QQuickItem* findButton(QQuickItem* item, const QString& text)
{
    // The item is tested before its children, so the search runs depth first and an outer button
    // wins over one inside it.
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findButton(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

ViewWindow::ViewWindow(const QByteArray& qml, QSize size) : m_view(std::make_unique<QQuickView>())
{
    if (QGuiApplication::platformName() != u"xcb")
        m_failure = QStringLiteral("the view tests need QT_QPA_PLATFORM=xcb and the test session's X server");
    // Comes before the snippet is created, so that its first layout can already use the fonts.
    OrvaneDesign::registerFonts();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The view is the parent, so the component lives as long as the window that shows its root
    // object.
    auto* component = new QQmlComponent(m_view->engine(), m_view.get());
    component->setData(qml, QUrl::fromLocalFile(QStringLiteral("/ViewUnderTest.qml")));
    QObject* rootObject = component->create();
    // root() stays null after this return, which is why the lookups below check it.
    if (!rootObject) {
        m_failure = component->errorString();
        return;
    }
    m_view->setContent(QUrl(), component, rootObject);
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

ViewWindow::~ViewWindow() = default;

QQuickItem* ViewWindow::root() const
{
    return m_view->rootObject();
}

QQuickItem* ViewWindow::item(const QString& objectName) const
{
    // findChild() looks at descendants only, so the root is compared on its own.
    if (root() && root()->objectName() == objectName)
        return root();
    return root() ? root()->findChild<QQuickItem*>(objectName) : nullptr;
}

QQuickItem* ViewWindow::button(const QString& text) const
{
    return root() ? findButton(root(), text) : nullptr;
}

QStringList ViewWindow::visibleTexts() const
{
    QStringList texts;
    if (root())
        collectTexts(root(), texts);
    return texts;
}

void ViewWindow::click(QQuickItem* item, QPointF at)
{
    // A negative x, as in the default argument, means the middle: an item of 300 by 24 is clicked
    // at (150, 12).
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
}

void ViewWindow::type(const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(m_view.get(), c.toLatin1());
}

} // namespace orvane::test
