#include "Tray/TrayPanelWindow.h"

#include "Tray/TrayLogging.h"
#include "Tray/TrayPanelModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

// One of the panel's views over its model, sized by its content. The title
// is the window's name to a screen reader, which lists the program's windows
// by it.
void load(QQuickView& view, TrayPanelModel* panel, const QString& file, const QString& title)
{
    view.setTitle(title);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{u"panel"_s, QVariant::fromValue(panel)}});
    view.setSource(QUrl(u"qrc:/qt-project.org/imports/Orvane/Tray/"_s + file));
    if (view.status() == QQuickView::Error) {
        for (const QQmlError& error : view.errors())
            qCWarning(trayLog).noquote() << error.toString();
    }
}

std::unique_ptr<QQuickView> makeView(QQmlEngine* engine)
{
    return engine ? std::make_unique<QQuickView>(engine, nullptr) : std::make_unique<QQuickView>();
}

} // namespace

QPoint TrayPanelWindow::placedNear(QRect iconGeometry, QPoint pointer, QSize size, QRect available)
{
    const QRect anchor = iconGeometry.isEmpty() ? QRect(pointer, QSize(1, 1)) : iconGeometry;
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < available.center().y() ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

QPoint TrayPanelWindow::menuPlacedAt(QRect button, QSize size, QRect available)
{
    int x = button.right() + 1 - size.width();
    const int below = button.bottom() + 1 + gap;
    int y = below + size.height() <= available.bottom() + 1 ? below : button.top() - gap - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

TrayPanelWindow::TrayPanelWindow(AppViewModel& model, QQmlEngine* engine, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_panel(new TrayPanelModel(model, this)),
      m_view(makeView(engine))
{
    m_view->setFlags(windowFlags);
    load(*m_view, m_panel, u"TrayPanel.qml"_s, tr("%1-panel").arg(m_panel->title()));
    if (QQuickItem* root = m_view->rootObject()) {
        connect(root, &QQuickItem::implicitWidthChanged, this, &TrayPanelWindow::fitContent);
        connect(root, &QQuickItem::implicitHeightChanged, this, &TrayPanelWindow::fitContent);
    }
    // The window system answers resizes later and not always in the order
    // they were asked for: a late answer to an earlier request would leave
    // the panel at a past section's size, so any size it is given other
    // than its content's is corrected.
    connect(m_view.get(), &QWindow::widthChanged, this, &TrayPanelWindow::fitContent, Qt::QueuedConnection);
    connect(m_view.get(), &QWindow::heightChanged, this, &TrayPanelWindow::fitContent, Qt::QueuedConnection);
    connect(m_view.get(), &QWindow::activeChanged, this, [this] {
        if (!m_view->isActive() && m_view->isVisible() && !m_focusReturning) {
            qCInfo(trayLog) << "panel closed: it lost the keyboard focus";
            close();
        }
    });
    connect(m_panel, &TrayPanelModel::closeRequested, this, &TrayPanelWindow::close);
    connect(m_panel, &TrayPanelModel::accountMenuRequested, this, &TrayPanelWindow::openAccountMenu);
    connect(m_panel, &TrayPanelModel::accountMenuCloseRequested, this, &TrayPanelWindow::closeAccountMenu);
    // The menu is a transient of the panel, so the panel stays active while
    // the menu has the focus; the menu itself goes as soon as the focus is
    // anywhere else, the panel included.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (m_menu && m_menu->isVisible() && focus != m_menu.get())
            closeAccountMenu();
        if (focus)
            m_focusReturning = false;
        if (focus && (focus == m_view.get() || focus == m_menu.get()))
            m_hadFocus = true;
        // The keyboard on its way back from the closed menu passes through
        // no window at all; that is no loss. Nor is the keyboard leaving
        // another window of ours (one just minimised, say) after the panel
        // was shown and before the window system handed it the keyboard.
        else if (!focus && (m_focusReturning || !m_hadFocus))
            return;
        // Counted active through its menu, the panel hears of no loss of
        // its own when the focus leaves from the menu to elsewhere.
        if (m_view->isVisible() && focus != m_view.get() && (!m_menu || focus != m_menu.get())) {
            qCInfo(trayLog) << "panel closed: the keyboard focus went to" << (focus ? focus->title() : QStringLiteral("no window"));
            close();
        }
    });
}

TrayPanelWindow::~TrayPanelWindow() = default;

void TrayPanelWindow::openAccountMenu(const QRectF& button)
{
    if (!m_menu) {
        m_menu = makeView(m_engine);
        // A tool window rather than a popup: a screen reader is shown no
        // popup window of the program. It closes on losing the focus all
        // the same (above).
        m_menu->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_menu->setTransientParent(m_view.get());
        load(*m_menu, m_panel, u"AccountMenu.qml"_s, tr("Kontomeny"));
    }
    QQuickItem* root = m_menu->rootObject();
    if (!root)
        return;
    const QSize size(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
    m_menu->resize(size);
    const QRect onScreen(m_view->mapToGlobal(button.topLeft().toPoint()), button.size().toSize());
    QScreen* screen = m_view->screen() ? m_view->screen() : QGuiApplication::primaryScreen();
    m_menu->setScreen(screen);
    m_menu->setPosition(menuPlacedAt(onScreen, size, screen ? screen->availableGeometry() : QRect(QPoint(), size)));
    m_menu->show();
    m_menu->raise();
    m_menu->requestActivate();
    QMetaObject::invokeMethod(root, "opened");
}

void TrayPanelWindow::closeAccountMenu()
{
    if (!m_menu || !m_menu->isVisible())
        return;
    const bool hadFocus = QGuiApplication::focusWindow() == m_menu.get();
    m_menu->hide();
    // The keyboard goes back to the panel the menu came from; left to the
    // window system, the focus may go nowhere and the panel would never
    // hear that it lost it. A choice in the menu that closes the panel or
    // opens a window of its own does so first.
    if (!hadFocus)
        return;
    m_focusReturning = true;
    QTimer::singleShot(0, this, [this] {
        // A menu opened again meanwhile (a quick second click) keeps the
        // keyboard it asked for.
        if (m_menu->isVisible())
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (m_view->isVisible() && (!focus || focus == m_menu.get()))
            m_view->requestActivate();
    });
    // A window system that never gives the panel the keyboard back leaves
    // it without the focus: then it goes as any panel that lost it.
    QTimer::singleShot(1000, this, [this] {
        if (!m_focusReturning)
            return;
        m_focusReturning = false;
        if (m_view->isVisible() && QGuiApplication::focusWindow() != m_view.get())
            close();
    });
}

void TrayPanelWindow::toggleNear(QRect iconGeometry)
{
    if (m_view->isVisible()) {
        qCInfo(trayLog) << "panel closed by the tray icon";
        close();
    } else {
        qCInfo(trayLog) << "panel opened by the tray icon";
        showNear(iconGeometry);
    }
}

void TrayPanelWindow::fitContent()
{
    QQuickItem* root = m_view->rootObject();
    if (!root)
        return;
    const QSize size(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
    if (size.isEmpty() || size == m_view->size())
        return;
    m_view->resize(size);
    if (m_view->isVisible())
        showNear(m_anchor);
}

void TrayPanelWindow::showNear(QRect iconGeometry)
{
    m_anchor = iconGeometry;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(iconGeometry.isEmpty() ? pointer : iconGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const bool wasVisible = m_view->isVisible();
    if (QQuickItem* root = m_view->rootObject()) {
        const QSize size(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
        if (!size.isEmpty())
            m_view->resize(size);
    }
    if (screen) {
        m_view->setScreen(screen);
        m_view->setPosition(placedNear(iconGeometry, pointer, m_view->size(), screen->availableGeometry()));
    }
    if (wasVisible)
        return;
    m_hadFocus = false;
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
    m_panel->shown();
}

void TrayPanelWindow::close()
{
    m_view->hide();
    closeAccountMenu();
}

} // namespace orvane
