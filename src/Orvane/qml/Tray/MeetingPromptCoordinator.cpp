/*
 * Shows one small floating panel at a time by loading a QML card or pill into a reusable
 * QQuickView. offer() and the present() overloads build a model and pass it to show(), which swaps
 * the content, sizes the window to the root item, then places and shows it. Later size and screen
 * changes come back through applyContentSize() and position(). hide() forgets the process id, mode
 * and holder and leaves the old view to the event loop. As a popup the panel needs a visible
 * window to hang from, so showWindow() runs again when the focus moves while the panel is not
 * visible.
 */
#include "Tray/MeetingPromptCoordinator.h"

#include "Tray/FinishingPillModel.h"
#include "Tray/PromptCardModel.h"
#include "Tray/TrayLogging.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <cmath>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

QUrl trayView(const QString& file)
{
    return QUrl(u"qrc:/qt-project.org/imports/Orvane/Tray/"_s + file);
}

// The screen's rectangles in the pill's coordinates (origin at the bottom
// left, y growing upwards), flipped about the screen's own vertical span.
QRectF upwards(QRect rect, int flip)
{
    return QRectF(rect.x(), flip - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace

// Works in upward coordinates for pillOrigin() and turns the result back into Qt's downward ones.
// Without a recording mode the notch placement becomes top before the origin is computed.
QPoint MeetingPromptCoordinator::placedAt(PillPlacement placement, std::optional<Mode> mode, QSize size, QRect screenGeometry,
                                          QRect availableGeometry)
{
    const bool hasNotch = false;
    if (placement == PillPlacement::notch && !(mode && mode->kind == Mode::Kind::recording))
        placement = PillPlacement::top;
    // QRect::bottom() is top + height - 1, hence the + 1. A screen with top 1080 and height 1080
    // gives 1080 + 2159 + 1 = 3240, which maps the screen onto itself: 3240 - 1080 - 1080 = 1080.
    const int flip = screenGeometry.top() + screenGeometry.bottom() + 1;
    const QPointF origin =
        pillOrigin(placement, hasNotch, QSizeF(size), upwards(availableGeometry, flip), upwards(screenGeometry, flip));
    // The origin is the pill's bottom edge, so the height comes off as well: with flip 1080,
    // origin y 20 and height 60 the top edge is at 1000.
    return QPoint(int(std::lround(origin.x())), int(std::lround(flip - origin.y() - size.height())));
}

// A 300 x 60 panel in an 800 x 600 window lands at (250, 528), which leaves 12 pixels below it.
QPoint MeetingPromptCoordinator::placedInWindow(QSize size, QSize window)
{
    constexpr int bottomMargin = 12;
    return QPoint((window.width() - size.width()) / 2, window.height() - size.height() - bottomMargin);
}

QWindow* MeetingPromptCoordinator::holderAmong(QWindow* focusWindow, const QList<QWindow*>& windows, const QWindow* panel)
{
    const auto holds = [panel](QWindow* window) {
        if (!window || window == panel || !window->isVisible() || !window->isTopLevel())
            return false;
        // The type is compared as a whole value, so tool windows, popups and tooltips fail
        // although their flags include the Qt::Window bit.
        const Qt::WindowType type = window->type();
        return type == Qt::Window || type == Qt::Dialog;
    };
    if (holds(focusWindow))
        return focusWindow;
    for (QWindow* window : windows)
        if (holds(window))
            return window;
    return nullptr;
}

MeetingPromptCoordinator::MeetingPromptCoordinator(QObject* parent)
    : MeetingPromptCoordinator(FloatingWindowAbilities::current(), parent)
{
}

MeetingPromptCoordinator::MeetingPromptCoordinator(FloatingWindowAbilities abilities, QObject* parent)
    : QObject(parent),
      m_abilities(abilities)
{
    watchScreens();
    // A popup that waits for a window, or lost its own, goes to the window
    // that gets the focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (m_view && asPopup() && !m_view->isVisible())
            showWindow();
    });
}

// Defaulted here because deleting the view through its unique_ptr needs the complete QQuickView
// type, which the header only declares.
MeetingPromptCoordinator::~MeetingPromptCoordinator() = default;

void MeetingPromptCoordinator::watchScreens()
{
    const auto reposition = [this] {
        if (m_view)
            position();
    };
    const auto watch = [this, reposition](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, reposition);
        connect(screen, &QScreen::availableGeometryChanged, this, reposition);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A screen plugged in later gets the same geometry connections as those present at the start.
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, reposition](QScreen* screen) {
        watch(screen);
        reposition();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, reposition);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, reposition);
}

// Only records the state. position() reads the mode while content is being shown, so a recording
// mode must be set before present() for the notch placement to be kept.
void MeetingPromptCoordinator::setCurrent(std::optional<std::int32_t> pid, std::optional<Mode> mode)
{
    m_pid = pid;
    m_mode = mode;
}

void MeetingPromptCoordinator::setScreenProvider(std::function<QScreen*()> screen)
{
    m_screen = std::move(screen);
}

QScreen* MeetingPromptCoordinator::targetScreen() const
{
    // A provider's answer is final, even when it is null; position() then leaves the window where
    // it is.
    if (m_screen)
        return m_screen();
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

std::function<std::optional<NotchPillSpec>()> MeetingPromptCoordinator::notchLayoutProvider()
{
    // No desktop here reports the areas beside a camera housing, so the
    // pill always takes its compact layout.
    return [] { return std::optional<NotchPillSpec>(); };
}

// Ignored while a recording runs, for a dismissed process and for the process already current. The
// mode is set before show(), and the buttons compare against it later so that an old card cannot
// close newer content.
void MeetingPromptCoordinator::offer(const MeetingDetection& detection)
{
    if (m_callbacks.isRecording && m_callbacks.isRecording())
        return;
    if (m_dismissals.isDismissed(detection.pid) || m_pid == detection.pid)
        return;
    const std::int32_t pid = detection.pid;
    setCurrent(pid, Mode::offer(pid));
    const QPointer<MeetingPromptCoordinator> self(this);
    auto* card = PromptCardModel::meetingPrompt(
        detection.displayName,
        [self, detection] {
            if (!self)
                return;
            if (self->m_callbacks.onAccepted)
                self->m_callbacks.onAccepted(detection);
            // The accept callback may have destroyed this object or put other content on the
            // panel, so both are checked again before hiding.
            if (self && self->m_mode == Mode::offer(detection.pid))
                self->hide();
        },
        [self, pid] {
            if (!self)
                return;
            // Marked before hide(), which clears the current pid; from then on the dismissal is
            // what stops the same process from being offered again.
            self->m_dismissals.markDismissed(pid);
            if (self->m_mode == Mode::offer(pid))
                self->hide();
        });
    show(trayView(u"MeetingPromptCard.qml"_s), card, tr("Møtevarsel"));
}

void MeetingPromptCoordinator::present(const RecordingPill& pill)
{
    show(trayView(u"RecordingPill.qml"_s), new RecordingPillModel(pill, notchLayoutProvider()), tr("Opptakspille"));
}

void MeetingPromptCoordinator::present(const FinishingPill& pill)
{
    show(trayView(u"FinishingPill.qml"_s), new FinishingPillModel(pill.message), tr("Opptakspille"));
}

void MeetingPromptCoordinator::present(const MeetingEndedPrompt& prompt)
{
    show(trayView(u"MeetingPromptCard.qml"_s),
         PromptCardModel::meetingEnded(prompt.displayName, prompt.onContinue, prompt.onStop), tr("Møtevarsel"));
}

void MeetingPromptCoordinator::show(const QUrl& source, QObject* model, const QString& title)
{
    // Forgetting the size makes applyContentSize() act even when the new content is exactly as
    // large as the old.
    m_lastContentSize = QSize();
    const bool made = !m_view;
    if (made) {
        m_view = m_engine ? std::make_unique<QQuickView>(m_engine.data(), nullptr) : std::make_unique<QQuickView>();
        m_view->setFlags(asPopup() ? popupFlags : windowFlags);
        m_view->setProperty(shownWithoutActivating, true);
        m_view->setColor(Qt::transparent);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    }
    // A screen reader names the window by what it holds.
    m_view->setTitle(title);
    // The previous content goes with the next event-loop turn: its own
    // button may be what replaced it.
    if (m_content)
        m_content->deleteLater();
    // The view owns the model, so a model still shown when the view is deleted goes with it.
    model->setParent(m_view.get());
    m_content = model;
    // Initial properties take effect when the source is loaded, so they must be set before
    // setSource().
    m_view->setInitialProperties({{u"card"_s, QVariant::fromValue(model)}});
    m_view->setSource(source);
    if (m_view->status() == QQuickView::Error) {
        for (const QQmlError& error : m_view->errors())
            qCWarning(trayLog).noquote() << error.toString();
    }
    if (QQuickItem* root = m_view->rootObject()) {
        // The connections belong to this root item and end with it when the next source replaces
        // it.
        connect(root, &QQuickItem::implicitWidthChanged, this, &MeetingPromptCoordinator::applyContentSize);
        connect(root, &QQuickItem::implicitHeightChanged, this, &MeetingPromptCoordinator::applyContentSize);
    }
    applyContentSize();
    position();
    showWindow();
    Q_EMIT presented();
}

QWindow* MeetingPromptCoordinator::findHolder() const
{
    return holderAmong(QGuiApplication::focusWindow(), QGuiApplication::topLevelWindows(), m_view.get());
}

void MeetingPromptCoordinator::showWindow()
{
    if (!m_view)
        return;
    if (!asPopup()) {
        m_view->show();
        return;
    }
    // A holder that is still visible is kept even if another window has the focus, so the popup
    // does not jump between windows.
    QWindow* holder = m_holder && m_holder->isVisible() ? m_holder.data() : findHolder();
    if (!holder) {
        qCInfo(trayLog) << "no window of the application is open to hold the floating panel; it waits for one";
        return;
    }
    if (holder != m_holder) {
        // A popup's parent is fixed when its surface is made.
        if (m_view->handle()) {
            m_view->hide();
            m_view->destroy();
        }
        disconnect(m_holderVisibility);
        m_holder = holder;
        m_view->setTransientParent(holder);
        // The popup goes with its window (the window system closes it);
        // it comes back on the next window that gets the focus.
        m_holderVisibility = connect(holder, &QWindow::visibleChanged, this, [this](bool visible) {
            // Only hiding matters here. Dropping the surface and the holder makes the next
            // showWindow() look for a new window and build the popup on it.
            if (visible || !m_view)
                return;
            m_view->hide();
            m_view->destroy();
            disconnect(m_holderVisibility);
            m_holder = nullptr;
        });
    }
    // show() placed the panel before a holder was known, so the position is worked out again now.
    position();
    m_view->show();
}

// Rounds up so that fractional content is not cut: 240.2 becomes 241. Width and height signal
// separately, and a call that yields the same rounded size stops early. An empty size is skipped
// until the content reports a real one.
void MeetingPromptCoordinator::applyContentSize()
{
    if (!m_view || !m_view->rootObject())
        return;
    QQuickItem* root = m_view->rootObject();
    const QSize size(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
    if (size.width() <= 0 || size.height() <= 0 || size == m_lastContentSize)
        return;
    // Stored before resizing, so a size signal raised by the resize itself ends at the check above
    // unless the size really differs.
    m_lastContentSize = size;
    m_view->resize(size);
    position();
}

void MeetingPromptCoordinator::position()
{
    if (!m_view)
        return;
    if (asPopup()) {
        if (m_holder) {
            // Until the content has reported a size, the stored one is invalid and the window's
            // own size stands in.
            const QSize size = m_lastContentSize.isValid() ? m_lastContentSize : m_view->size();
            // placedInWindow() answers relative to the holder, so the holder's top-left corner is
            // added to get a screen position.
            m_view->setPosition(m_holder->geometry().topLeft() + placedInWindow(size, m_holder->size()));
        }
        return;
    }
    QScreen* screen = targetScreen();
    if (!screen)
        return;
    const PillPlacement placement = m_callbacks.placement ? m_callbacks.placement() : PillPlacement::top;
    const QSize size = m_lastContentSize.isValid() ? m_lastContentSize : m_view->size();
    m_view->setScreen(screen);
    m_view->setPosition(placedAt(placement, m_mode, size, screen->geometry(), screen->availableGeometry()));
}

void MeetingPromptCoordinator::setViewEngine(QQmlEngine* engine)
{
    if (engine == m_engine)
        return;
    // A view with an engine of its own may stay. One made by the engine
    // taken away goes now, as do those hidden and still waiting for the
    // event loop: none may outlive the engine that made it.
    if (m_engine) {
        hide();
        // hide() has just added the current view to this list, so it is deleted here too. Entries
        // the event loop already deleted are null, and deleting null does nothing.
        for (const QPointer<QQuickView>& leaving : std::exchange(m_leaving, {}))
            delete leaving.data();
    }
    m_engine = engine;
}

// Can be called without a view; the state is then still reset. A later presentation builds a new
// view.
void MeetingPromptCoordinator::hide()
{
    if (m_view) {
        m_view->hide();
        // The hide may come from a button on the panel itself.
        m_leaving.removeIf([](const QPointer<QQuickView>& view) { return view.isNull(); });
        // Ownership passes from the unique_ptr to the event loop. The guarded pointer stays in the
        // list so that setViewEngine() can delete the view sooner.
        m_leaving << m_view.release();
        m_leaving.constLast()->deleteLater();
    }
    disconnect(m_holderVisibility);
    m_holder = nullptr;
    m_content = nullptr;
    m_pid.reset();
    m_mode.reset();
    m_lastContentSize = QSize();
}

} // namespace orvane
