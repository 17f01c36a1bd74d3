#include "Tray/TrayPanelWindow.h"

#include "Tray/TrayLogging.h"
#include "Tray/TrayPanelModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace Qt::StringLiterals;

QPoint TrayPanelWindow::placedNear(QRect iconGeometry, QPoint pointer, QSize size, QRect available)
{
    const QRect anchor = iconGeometry.isEmpty() ? QRect(pointer, QSize(1, 1)) : iconGeometry;
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < available.center().y() ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

TrayPanelWindow::TrayPanelWindow(AppViewModel& model, QObject* parent)
    : QObject(parent),
      m_panel(new TrayPanelModel(model, this)),
      m_view(std::make_unique<QQuickView>())
{
    m_view->setFlags(windowFlags);
    m_view->setTitle(u"Orvane"_s);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setInitialProperties({{u"panel"_s, QVariant::fromValue(m_panel)}});
    m_view->setSource(QUrl(u"qrc:/qt-project.org/imports/Orvane/Tray/TrayPanel.qml"_s));
    if (m_view->status() == QQuickView::Error) {
        for (const QQmlError& error : m_view->errors())
            qCWarning(trayLog).noquote() << error.toString();
    }
    if (QQuickItem* root = m_view->rootObject()) {
        connect(root, &QQuickItem::implicitWidthChanged, this, &TrayPanelWindow::fitContent);
        connect(root, &QQuickItem::implicitHeightChanged, this, &TrayPanelWindow::fitContent);
    }
    connect(m_view.get(), &QWindow::activeChanged, this, [this] {
        if (!m_view->isActive() && m_view->isVisible())
            close();
    });
    connect(m_panel, &TrayPanelModel::closeRequested, this, &TrayPanelWindow::close);
}

TrayPanelWindow::~TrayPanelWindow() = default;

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
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
    m_panel->shown();
}

void TrayPanelWindow::close()
{
    m_view->hide();
}

} // namespace orvane
