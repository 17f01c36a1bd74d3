/*
 * Loads small pieces of QML in a ViewWindow and checks the shared controls from outside: the texts
 * they show, the colours of their parts, and how they answer clicks and keys. The pattern is the
 * same throughout: build the view, stop if failure() has something to say, find items by
 * objectName or text, act on them, then read properties. Handlers in the QML add to counters on
 * the root item, so a test can tell one click from two and from none. Expected colours come from
 * the shared OrvaneColor in the scheme set at that moment.
 */
#include "OrvaneDesign/Views/ViewWindow.h"

#include "OrvaneDesign/Controls/PlaceholderTimeout.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvanePlatform/ManualClock.h"

#include <QKeySequence>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The placeholder's text once the wait has lasted too long, compared as a whole with the visible
// texts.
const QString longer = u"Dette tar lengre tid enn vanlig"_s;

} // namespace

TEST(EmptyStateView, ShowsOnlyThePartsItHas)
{
    // The first state has neither error nor ctaLabel, so an empty line or a button without a text
    // would show up in the list below.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    property int triggered: 0
    OrvaneEmptyState { objectName: "bare"; width: 400; icon: "tray"; title: "Ingen notater" }
    OrvaneEmptyState {
        width: 400; icon: "exclamationmark.triangle"; title: "Kunne ikke laste"
        error: "Tilkoblingen ble brutt"; ctaLabel: "Prøv igjen"; onCtaTriggered: parent.triggered++
    }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // Comparing the whole list checks the order and also that nothing else is visible.
    EXPECT_EQ(view.visibleTexts(),
              (QStringList{u"Ingen notater"_s, u"Kunne ikke laste"_s, u"Tilkoblingen ble brutt"_s, u"Prøv igjen"_s}));
    QQuickItem* cta = view.button(u"Prøv igjen"_s);
    ASSERT_NE(cta, nullptr);
    // Clicked twice to show that the button still works after the first use and signals once per
    // click.
    view.click(cta);
    view.click(cta);
    EXPECT_EQ(view.root()->property("triggered").toInt(), 2);
}

// The scheme is set before any window exists at start, and windows open
// later too: each draws Qt's scroll bar thumb in its token from the start,
// as the windows open when the scheme changes do.
TEST(ScrollBarView, AWindowOpenedAfterTheSchemeIsSetDrawsTheThumbInItsToken)
{
    using Scheme = OrvaneColor::Scheme;
    // Goes to Dark and back, so both directions of change are followed by a new window. Ending in
    // Light leaves the shared scheme there for the tests after this one.
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark, Scheme::Light}) {
        SCOPED_TRACE(scheme == Scheme::Dark ? "dark" : "light");
        OrvaneColor::shared().setScheme(scheme);
        // Created inside the loop, after the scheme is set, so each round has a fresh window that
        // never saw the change itself.
        ViewWindow view(R"(
import QtQuick
import QtQuick.Controls
Flickable {
    contentHeight: 2000
    ScrollBar.vertical: ScrollBar { objectName: "bar"; policy: ScrollBar.AlwaysOn }
}
)");
        ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
        QQuickItem* bar = view.item(u"bar"_s);
        ASSERT_TRUE(bar);
        // The scroll bar's contentItem is the part that moves, the thumb.
        const auto* thumb = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->property("color").value<QColor>(), OrvaneColor::resolve(OrvaneColor::Token::scrollThumb, scheme));
    }
}

// The picture of every state is in the accent colour, a failure's too.
TEST(EmptyStateView, TheIconIsInTheAccentColour)
{
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    OrvaneEmptyState { width: 400; icon: "tray"; title: "Ingen notater" }
    OrvaneEmptyState { width: 400; icon: "exclamationmark.triangle"; title: "Kunne ikke laste"; error: "Tilkoblingen ble brutt" }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // Walks the item tree level by level from the root, since the icons lie inside the empty
    // states and have no objectName to look up.
    QList<QQuickItem*> items{view.root()};
    QStringList icons;
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        items << item->childItems();
        // An item without a name property gives an invalid value here, which becomes an empty
        // string and matches neither icon.
        const QString name = item->property("name").toString();
        if (name == u"tray"_s || name == u"exclamationmark.triangle"_s) {
            icons << name;
            EXPECT_EQ(item->property("color").value<QColor>(), OrvaneColor::shared().accent()) << name.toStdString();
        }
    }
    // The order found depends on how the items are nested, so it is sorted away before the
    // comparison.
    icons.sort();
    // Also proves that the colour check ran once for each icon; a walk that met none would
    // otherwise pass.
    EXPECT_EQ(icons, (QStringList{u"exclamationmark.triangle"_s, u"tray"_s}));
}

TEST(TimeoutablePlaceholderView, AdmitsTheWaitAfter180SecondsAndOffersARetry)
{
    // Declared before the view, so it outlives the placeholder that uses it.
    ManualClock clock;
    // Has to be set before the view is built, which is when the placeholder gets its clock.
    PlaceholderTimeout::setDefaultClock(&clock);
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
TimeoutablePlaceholder {
    property int retries: 0
    symbol: "doc.text"; title: "Lager notat"; subtitle: "Notatet kommer av seg selv."
    onRetry: retries++
}
)");
    // Reset before the first ASSERT can return, so no later view is given a pointer to this local
    // clock. The placeholder above keeps the one it got, as the advances below show.
    PlaceholderTimeout::setDefaultClock(nullptr);
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    EXPECT_EQ(view.visibleTexts(), (QStringList{u"Lager notat"_s, u"Notatet kommer av seg selv."_s}));

    // One second short of the limit nothing has changed; the next second makes exactly 180, so the
    // limit itself already counts as too long.
    clock.advance(179s);
    EXPECT_FALSE(view.visibleTexts().contains(longer));
    clock.advance(1s);
    EXPECT_TRUE(view.visibleTexts().contains(longer));
    // The long-wait text takes the place of the title and does not stand beside it.
    EXPECT_FALSE(view.visibleTexts().contains(u"Lager notat"_s));

    QQuickItem* retry = view.button(u"Prøv igjen"_s);
    ASSERT_NE(retry, nullptr);
    // The second click finds the same button because a retry does not reset the placeholder by
    // itself.
    view.click(retry);
    view.click(retry);
    EXPECT_EQ(view.root()->property("retries").toInt(), 2);
    EXPECT_TRUE(view.visibleTexts().contains(longer)) << "a retry leaves the next step to the caller";
}

TEST(SurfaceCardView, OnlyACardWithAnActionTakesClicksAndNotOnItsCorners)
{
    // Both cards have a click handler; only the first is clickable. A plain card that sent the
    // signal anyway would be counted in plainClicks.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    spacing: 10
    property int clicks: 0
    property int plainClicks: 0
    SurfaceCard {
        objectName: "button"; width: 200; clickable: true; onClicked: parent.clicks++
        Text { text: "Velg" }
    }
    SurfaceCard {
        objectName: "plain"; width: 200; onClicked: parent.plainClicks++
        Text { text: "Bare visning" }
    }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    QQuickItem* button = view.item(u"button"_s);
    view.click(button);
    // Half a point from the corner is inside the card's rectangle but outside its rounded outline,
    // so this click must not count.
    view.click(button, QPointF(0.5, 0.5));
    view.click(view.item(u"plain"_s));
    // Two clicks were aimed at this card and one of them at the corner, which leaves 1.
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
    EXPECT_EQ(view.root()->property("plainClicks").toInt(), 0);
}

TEST(SmallViews, ShowTheirTextsAsWorded)
{
    // The chips differ in their count: none given shows the text alone, while 0 is shown as a
    // number. The two status badges have the same originLabel but differ in kind and originSymbol.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    EyebrowLabel { text: "møter i år" }
    TagChip { text: "Uten mappe" }
    TagChip { text: "Arkiv"; count: 0 }
    OfflineIndicator {}
    StatusBadgeLabel { kind: StatusBadgeStyle.Done; symbol: "checkmark.circle"; label: "Klar"; originLabel: "iPhone" }
    StatusBadgeLabel { kind: StatusBadgeStyle.Waiting; label: "Pauset"; originLabel: "iPhone"; originSymbol: "iphone" }
    SpeakerBadge { name: "Taler 2"; slot: 1 }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // There is one iPhone in the list, with the dot before it, and it belongs to the second badge;
    // the first shows only Klar.
    EXPECT_EQ(view.visibleTexts(), (QStringList{u"MØTER I ÅR"_s, u"Uten mappe"_s, u"Arkiv"_s, u"0"_s, u"Frakoblet"_s, u"Klar"_s,
                                                u"Pauset"_s, u"·"_s, u"iPhone"_s, u"Taler 2"_s}));
}

TEST(OrvaneButtonView, ADisabledMainButtonIsDrawnMutedAndADeleteButtonInTheDangerColour)
{
    // The three buttons stand for a disabled main action, the answer that confirms a deletion, and
    // the command that starts one.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Row {
    spacing: 10
    property int saves: 0
    property int deletes: 0
    OrvaneButton { objectName: "save"; text: "Lagre"; prominent: true; enabled: false; onClicked: parent.saves++ }
    OrvaneButton { objectName: "delete"; text: "Slett"; prominent: true; destructive: true; onClicked: parent.deletes++ }
    OrvaneButton { objectName: "remove"; text: "Fjern"; destructiveCommand: true }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // A control's background is a separate item and its text is the contentItem, so each colour is
    // read from the part that draws it and not from the button.
    const auto fill = [](QQuickItem* button) {
        return button->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    };
    const auto textColour = [](QQuickItem* button) {
        return button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
    };
    const OrvaneColor& palette = OrvaneColor::shared();
    QQuickItem* save = view.item(u"save"_s);
    // Mind the names: this variable holds the item called delete, while the item called remove is
    // held by command further down.
    QQuickItem* remove = view.item(u"delete"_s);
    ASSERT_TRUE(save && remove);

    EXPECT_NE(fill(save), palette.accent());
    EXPECT_EQ(textColour(save), palette.textSecondary());
    // A disabled button must swallow the click; the counter is read again at the end, after the
    // button is enabled.
    view.click(save);
    EXPECT_EQ(view.root()->property("saves").toInt(), 0);
    EXPECT_EQ(fill(remove), palette.danger());
    EXPECT_EQ(textColour(remove), palette.onAccent());
    view.click(remove);
    EXPECT_EQ(view.root()->property("deletes").toInt(), 1);
    // The command that starts a removal is outlined and worded in the danger
    // colour, never filled like the answer that confirms it.
    QQuickItem* command = view.item(u"remove"_s);
    ASSERT_NE(command, nullptr);
    // The plain surface fill sets it apart from the delete button above, which is filled with the
    // danger colour.
    EXPECT_EQ(fill(command), palette.surface());
    EXPECT_EQ(textColour(command), palette.danger());
    EXPECT_EQ(command->property("background")
                  .value<QQuickItem*>()
                  ->property("border")
                  .value<QObject*>()
                  ->property("color")
                  .value<QColor>(),
              palette.danger());

    // Enabled again, the main button takes the accent and the click.
    save->setEnabled(true);
    // Read straight after setEnabled(), so the colour has to switch at once and not through an
    // animation.
    EXPECT_EQ(fill(save), palette.accent());
    EXPECT_EQ(textColour(save), palette.onAccent());
    view.click(save);
    // Exactly 1 shows that the click made while the button was disabled was not kept and delivered
    // later.
    EXPECT_EQ(view.root()->property("saves").toInt(), 1);
}

// A focused button is pressed by each key that presses buttons on the
// desktop, once per press; a disabled one by none.
TEST(OrvaneButtonView, SpaceReturnAndEnterPressTheFocusedButton)
{
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Row {
    spacing: 10
    property int saves: 0
    property int locked: 0
    OrvaneButton { objectName: "save"; text: "Lagre"; onClicked: parent.saves++ }
    OrvaneButton { objectName: "locked"; text: "Slett"; enabled: false; onClicked: parent.locked++ }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    QQuickItem* save = view.item(u"save"_s);
    ASSERT_TRUE(save);
    int presses = 0;
    // Return is the key on the main block and Enter the one on the keypad; Qt reports them as
    // different keys, so a control must handle both.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        save->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&view.window(), key);
        // Counting up by one for each key also catches a key that presses twice, for instance once
        // when it goes down and once when it comes up.
        EXPECT_EQ(view.root()->property("saves").toInt(), ++presses);
    }
    QQuickItem* locked = view.item(u"locked"_s);
    // Asks for the focus although the button is disabled, so that the key has every chance to
    // reach it.
    locked->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view.window(), Qt::Key_Return);
    EXPECT_EQ(view.root()->property("locked").toInt(), 0);

    // A page that hides the clicked button keeps its focus there: Return
    // must not press a button nobody sees (the setup's "Logg inn" once
    // signed in), nor keep the window's own Return from acting.
    save->forceActiveFocus(Qt::MouseFocusReason);
    // Hidden while it has the focus, which is the case to test; the counter then has to stay at
    // the 3 presses from the loop.
    save->setVisible(false);
    QTest::keyClick(&view.window(), Qt::Key_Return);
    EXPECT_EQ(view.root()->property("saves").toInt(), presses);
}

TEST(OrvaneSwitchView, TogglesByPointerAndKeyboardAndShowsItsTrackWhenOff)
{
    // The plain and the locked switch add to the same counter, so the total at the end also shows
    // that the locked one sent nothing.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    spacing: 10
    property int toggles: 0
    OrvaneSwitch { objectName: "plain"; Accessible.name: "Varsler"; onToggled: parent.toggles++ }
    OrvaneSwitch { objectName: "titled"; text: "Lever lokalt"; checked: true }
    OrvaneSwitch { objectName: "locked"; enabled: false; onToggled: parent.toggles++ }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // The indicator is the track; the colour of the switch item itself would say nothing.
    const auto track = [](QQuickItem* toggle) {
        return toggle->property("indicator").value<QQuickItem*>()->property("color").value<QColor>();
    };
    const OrvaneColor& palette = OrvaneColor::shared();
    QQuickItem* plain = view.item(u"plain"_s);
    QQuickItem* locked = view.item(u"locked"_s);
    ASSERT_TRUE(plain && locked);
    // When off, the track has the border colour and so stays visible against the page.
    EXPECT_EQ(track(plain), palette.controlBorder());

    view.click(plain);
    EXPECT_TRUE(plain->property("checked").toBool());
    EXPECT_EQ(track(plain), palette.accent());
    // The keyboard starts from the state the click left, on, so Space has to turn it off again.
    plain->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view.window(), Qt::Key_Space);
    EXPECT_FALSE(plain->property("checked").toBool());
    view.click(locked);
    EXPECT_FALSE(locked->property("checked").toBool());
    // One for the click and one for Space.
    EXPECT_EQ(view.root()->property("toggles").toInt(), 2);
    EXPECT_TRUE(view.visibleTexts().contains(u"Lever lokalt"_s));
}

TEST(PageHeaderView, ShowsTitleSubtitleAndItsSectionsControls)
{
    // The button's handler goes by the header's id, so it does not matter which item inside the
    // header becomes the button's parent.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
PageHeader {
    id: header
    width: 400
    property int refreshes: 0
    title: "Delt med meg"
    subtitle: "3 notater"
    OrvaneButton { text: "Oppdater"; onClicked: header.refreshes++ }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // The texts come in reading order, title and subtitle before the controls given as children.
    EXPECT_EQ(view.visibleTexts(), (QStringList{u"Delt med meg"_s, u"3 notater"_s, u"Oppdater"_s}));
    QQuickItem* refresh = view.button(u"Oppdater"_s);
    ASSERT_NE(refresh, nullptr);
    view.click(refresh);
    EXPECT_EQ(view.root()->property("refreshes").toInt(), 1);
    // The controls stand at the trailing edge.
    EXPECT_GT(refresh->mapToItem(view.root(), QPointF(refresh->width(), 0)).x(), 400 - 30);

    // With an empty subtitle its text item must disappear from the list, not remain as an empty
    // line.
    view.root()->setProperty("subtitle", QString());
    EXPECT_EQ(view.visibleTexts(), (QStringList{u"Delt med meg"_s, u"Oppdater"_s}));
}

TEST(PageHeaderView, IsOneHeightOnEveryPageAndInEveryState)
{
    // The three headers cover a title alone, a title with a button, and all parts together. The
    // fullest one sets the measure for the others.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    width: 400
    PageHeader { objectName: "bare"; width: 400; title: "Ordbok" }
    PageHeader { objectName: "withAction"; width: 400; title: "Rutiner"; OrvaneButton { text: "Ny rutine" } }
    PageHeader {
        objectName: "full"; width: 400; title: "Notater"; subtitle: "1 dokument"
        OrvaneButton { text: "Notater" }
    }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    QQuickItem* full = view.item(u"full"_s);
    ASSERT_NE(full, nullptr);
    const qreal height = full->height();
    // Headers that collapsed to nothing would also be equal in height, so the comparison needs a
    // real height first.
    EXPECT_GT(height, 40);
    for (const QString& name : {u"bare"_s, u"withAction"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(view.item(name)->height(), height);
    }
    // A page that loads or fails loses its subtitle; its divider stays put.
    full->setProperty("subtitle", QString());
    // The height was stored before the subtitle was removed, so this compares the same header
    // before and after.
    EXPECT_EQ(full->height(), height);
}

TEST(SharedInputsView, TheCheckBoxSliderAndSearchFieldAnswerPointerAndKeysInTheDesignsColours)
{
    // Four controls share one window and are tried in turn. Each part of the test focuses or
    // clicks its own control first, so the keys do not go to the one before.
    ViewWindow view(R"(
import QtQuick
import OrvaneDesign
Column {
    spacing: 10
    OrvaneCheckBox { objectName: "check"; text: "Skill mellom store og små bokstaver" }
    OrvaneSlider { objectName: "slider"; width: 200; from: 0; to: 10; stepSize: 1 }
    OrvaneSearchField { objectName: "search"; width: 200; placeholderText: "Søk i transkript…" }
    OrvaneComboBox { objectName: "choice"; model: ["Kunder", "Prosjekt Nord"] }
}
)");
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    const OrvaneColor& palette = OrvaneColor::shared();
    // Returns the item behind a control's property, such as its indicator or handle, and null if
    // the property holds no item.
    const auto part = [](QQuickItem* control, const char* name) { return control->property(name).value<QQuickItem*>(); };
    // The border is an object of its own inside the rectangle, so its colour is reached in two
    // steps.
    const auto edge = [](QQuickItem* frame) {
        return frame->property("border").value<QObject*>()->property("color").value<QColor>();
    };

    QQuickItem* check = view.item(u"check"_s);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(edge(part(check, "indicator")), palette.controlBorder());
    // The click checks the box and fills it with the accent; Space below clears it again, so both
    // ways in are seen to toggle.
    view.click(check);
    EXPECT_TRUE(check->property("checked").toBool());
    EXPECT_EQ(part(check, "indicator")->property("color").value<QColor>(), palette.accent());
    check->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view.window(), Qt::Key_Space);
    EXPECT_FALSE(check->property("checked").toBool());

    QQuickItem* slider = view.item(u"slider"_s);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(part(slider, "background")->property("color").value<QColor>(), palette.controlBorder());
    EXPECT_EQ(edge(part(slider, "handle")), palette.controlBorder());
    slider->forceActiveFocus(Qt::TabFocusReason);
    // Starts at 0 with a step of 1, so two presses of the right arrow give 2.
    QTest::keyClick(&view.window(), Qt::Key_Right);
    QTest::keyClick(&view.window(), Qt::Key_Right);
    EXPECT_EQ(slider->property("value").toReal(), 2);

    QQuickItem* search = view.item(u"search"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(edge(part(search, "background")), palette.controlBorder());
    // The click gives the field the focus. The typed text then arrives there, and the border turns
    // from the resting colour to the accent.
    view.click(search);
    view.type(u"budsjett"_s);
    EXPECT_EQ(search->property("text").toString(), u"budsjett"_s);
    EXPECT_EQ(edge(part(search, "background")), palette.accent());

    QQuickItem* choice = view.item(u"choice"_s);
    ASSERT_NE(choice, nullptr);
    // Only the resting border of the combo box is checked; it must match that of the other inputs.
    EXPECT_EQ(edge(part(choice, "background")), palette.controlBorder());
}
