// The Markdown document and its view: only http, https and mailto addresses
// reach the desktop, the text can be selected and copied, and the colours
// follow the scheme.
#include "Markdown/MarkdownDocument.h"

#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include "Orvane/Dictionary/ViewDriver.h"
#include "support/AccessibilityBus.h"
#include "support/ViewShots.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <array>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

TEST(MarkdownDocument, HandsOnlySafeAddressesToTheDesktop)
{
    struct Case {
        QString link;
        bool opened;
    };
    // Besides the plain schemes, the cases cover an upper-case scheme, the program's own schemes,
    // a relative address without a scheme and an empty link.
    const std::array cases{
        Case{u"https://orvane.example/info"_s, true},
        Case{u"http://orvane.example/"_s, true},
        Case{u"mailto:kari@orvane.example"_s, true},
        Case{u"HTTPS://orvane.example/stor"_s, true},
        Case{u"file:///etc/passwd"_s, false},
        Case{u"javascript:alert(1)"_s, false},
        Case{u"orvane://session/1"_s, false},
        Case{u"orvane-cite:0"_s, false},
        Case{u"notat.md"_s, false},
        Case{QString(), false},
    };
    MarkdownDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        QList<QUrl> opened;
        // Set anew for each case, because the lambda refers to this iteration's list. With an
        // opener in place the addresses are recorded here.
        document.setLinkOpener([&opened](const QUrl& url) { opened.append(url); });
        document.activateLink(c.link);
        EXPECT_EQ(opened, c.opened ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
    }
}

// Receives the addresses the desktop was asked to open.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, so it must stay a slot
    // called "open" that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// In this raw string each \n stays two characters, which QML then reads as a line break in the
// markdown. The wrapping test replaces "width: 560" and the start of the markdown by their exact
// text, so a change to either must be made there as well.
const QByteArray documentWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Markdown
Window {
    width: 560
    height: 400
    color: OrvaneColor.background
    MarkdownDocumentView {
        objectName: "view"
        anchors.fill: parent
        document: MarkdownDocument {
            objectName: "document"
            markdown: "# Referat\n\nLes [mer her](https://orvane.example/info) om saken.\n\n[Passordfil](file:///etc/passwd)\n\n- [x] Budsjett\n- [ ] Oppfølging"
        }
    }
}
)";

// The middle of the first line on which the text edit shows a link to
// `link`, in its own coordinates; a null point when nothing leads to it.
QPointF linkPoint(QQuickItem* text, const QString& link)
{
    // Probes a grid 4 apart downwards and 2 apart across, fine enough to meet a line of text.
    // Starting at 2 keeps a real hit from being the null point (0, 0).
    for (qreal y = 2; y < text->height(); y += 4) {
        QList<qreal> xs;
        for (qreal x = 2; x < text->width(); x += 2) {
            QString at;
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (at == link)
                xs.append(x);
        }
        // The middle hit is itself a probed point on the link: hits at 40, 42, 44, 46 and 48 give
        // 44.
        if (!xs.isEmpty())
            return QPointF(xs.at(xs.size() / 2), y);
    }
    return {};
}

TEST(MarkdownDocumentView, AClickedLinkOpensOnlyWhenSafeAndTheTextCopies)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    OrvaneDesign::registerFonts();
    DesktopOpener desktop;
    // "file" is routed here as well, so that an unsafe address that did get through would be
    // recorded instead of reaching the real desktop.
    for (const char* scheme : {"https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    test::ViewDriver view(documentWindow);
    QQuickItem* text = view.named(u"noteText"_s);
    ASSERT_TRUE(text);
    ASSERT_TRUE(view.waitFor([&] { return text->height() > 0; }));
    view.settle();

    // Searched for only after the layout has settled, as the point is a pixel position that a
    // later layout would make stale.
    const QPointF safe = linkPoint(text, u"https://orvane.example/info"_s);
    ASSERT_FALSE(safe.isNull());
    QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, text->mapToScene(safe).toPoint());
    EXPECT_TRUE(view.waitFor([&] { return !desktop.opened.isEmpty(); }));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(u"https://orvane.example/info"_s)});
    // The unsafe address is no link at all: its words stay, a click on them opens nothing.
    EXPECT_TRUE(linkPoint(text, u"file:///etc/passwd"_s).isNull());
    EXPECT_TRUE(text->property("text").toString().contains(u"Passordfil"_s));

    // A word double-clicked is selected, and Ctrl+C copies it.
    const QPointF heading =
        text->mapToScene(QPointF(text->property("leftPadding").toReal() + 12, text->property("topPadding").toReal() + 12));
    // 12 inside the padding falls on the first word of the heading, which is the document's first
    // line.
    QTest::mouseDClick(&view.window(), Qt::LeftButton, Qt::NoModifier, heading.toPoint());
    ASSERT_TRUE(view.waitFor([&] { return text->property("selectedText").toString() == u"Referat"_s; }))
        << text->property("selectedText").toString().toStdString();
    // Emptied first, so that a "Referat" left from earlier cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    view.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(view.waitFor([] { return QGuiApplication::clipboard()->text() == u"Referat"_s; }));
    // Still only the first click's address: neither the selecting nor the copying opened anything.
    EXPECT_EQ(desktop.opened.size(), 1);

    // The colours follow the scheme.
    for (const test::ViewScheme scheme : {test::ViewScheme::dark, test::ViewScheme::light}) {
        test::applyViewScheme(scheme);
        // The colours are written into the text itself as "#rrggbb", so a new scheme has to
        // produce new text. It is read without a wait and must therefore be in place when
        // applyViewScheme returns.
        EXPECT_TRUE(text->property("text").toString().contains(OrvaneColor::shared().textPrimary().name()));
        EXPECT_TRUE(text->property("text").toString().contains(OrvaneColor::shared().link().name()));
    }
    test::writeViewShots(view.window(), u"markdown-document"_s);
    // The handlers are registered for the whole process, while the opener they point to ends with
    // this test.
    for (const char* scheme : {"https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Links stacked on lines after each other and one that wraps: a press
// anywhere on a link's words, at the top, the middle or the bottom of its
// line, opens that link and never the one on the line below.
TEST(MarkdownDocumentView, APressOnALinkOpensThatLinkWhereverOnItsLine)
{
    OrvaneDesign::registerFonts();
    DesktopOpener desktop;
    QDesktopServices::setUrlHandler(u"https"_s, &desktop, "open");
    QByteArray qml = documentWindow;
    // The narrower window is there to make the long link wrap; the replacement below puts the new
    // links ahead of the heading and keeps the rest of the document.
    qml.replace("width: 560", "width: 320");
    qml.replace(
        R"(markdown: "# Referat)",
        R"(markdown: "- [Første lenke i lista](https://a.example/)\n- [Andre lenke i lista](https://b.example/)\n\n)"
        R"(En setning med [en lenke som er lang nok til å brytes over linjeskiftet](https://c.example/) her.\n\n# Referat)");
    test::ViewDriver view(qml);
    QQuickItem* text = view.named(u"noteText"_s);
    ASSERT_TRUE(text);
    ASSERT_TRUE(view.waitFor([&] { return text->height() > 0; }));
    view.settle();
    // The plain text gives the character positions that positionToRectangle takes below; positions
    // in the marked-up text would not match the laid-out words.
    QString plain;
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));

    struct Case {
        const char* words;
        const char* link;
    };
    // The wrapping link appears twice, by words near its start and by its last word, so that both
    // ends of it are pressed.
    static constexpr std::array cases{
        Case{"Første lenke", "https://a.example/"},
        Case{"Andre lenke", "https://b.example/"},
        Case{"en lenke som", "https://c.example/"},
        Case{"linjeskiftet", "https://c.example/"},
    };
    for (const Case& c : cases) {
        const qsizetype at = plain.indexOf(QString::fromUtf8(c.words));
        ASSERT_GE(at, 0) << c.words << " in " << plain.toStdString();
        QRectF line;
        // Two characters in, the position lies within the words and not at the link's edge. The
        // cast matters, as Q_ARG must name the method's own int type.
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, line), Q_ARG(int, int(at + 2)));
        for (const double fraction : {0.1, 0.5, 0.9}) {
            SCOPED_TRACE(testing::Message() << c.words << " at " << fraction << " of its line");
            // Three presses in a row open the same address, so a new one shows by the count and
            // not by the value.
            const qsizetype before = desktop.opened.size();
            const QPointF point(line.x() + 1, line.y() + fraction * line.height());
            QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, text->mapToScene(point).toPoint());
            ASSERT_TRUE(view.waitFor([&] { return desktop.opened.size() > before; }));
            EXPECT_EQ(desktop.opened.last().toString(), QString::fromUtf8(c.link));
        }
    }
    QDesktopServices::unsetUrlHandler(u"https"_s);
}

// A screen reader reads the note's words, not its markup, from a read-only
// text named "Notat". The keyboard's focus on the text is marked; a press
// that selects in it is not.
TEST(MarkdownDocumentView, AScreenReaderReadsTheNotesWordsAndTheKeyboardsFocusIsMarked)
{
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    OrvaneDesign::registerFonts();
    test::ViewDriver view(documentWindow);
    QQuickItem* text = view.named(u"noteText"_s);
    ASSERT_TRUE(text);
    ASSERT_TRUE(view.waitFor([&] { return text->height() > 0; }));
    view.settle();

    const std::optional<test::AccessibilityBus::Node> note = screenReader->named(u"Notat"_s);
    ASSERT_TRUE(note) << "no element named so";
    const QString read = screenReader->text(*note);
    // "Les mer her om saken." runs across the link, so it is found only if the link's words are
    // read as part of the sentence and its address is left out.
    for (const QString& words : {u"Referat"_s, u"Les mer her om saken."_s, u"Passordfil"_s, u"Oppfølging"_s})
        EXPECT_TRUE(read.contains(words)) << words.toStdString() << " in " << read.toStdString();
    // The note's own words hold no "<", so one here could only come from markup.
    EXPECT_FALSE(read.contains(u'<')) << read.toStdString();

    QQuickItem* ring = text->findChild<QQuickItem*>(u"noteFocusRing"_s);
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible());
    // Tab has to bring the focus to the text by itself; the assertion below stops the test if it
    // lands elsewhere, as the ring would then prove nothing.
    view.key(Qt::Key_Tab);
    ASSERT_TRUE(text->hasActiveFocus());
    EXPECT_TRUE(ring->isVisible());
    test::writeViewShots(view.window(), u"markdown-document-focus"_s);
    const QPointF heading =
        text->mapToScene(QPointF(text->property("leftPadding").toReal() + 12, text->property("topPadding").toReal() + 12));
    // The text already has the focus and keeps it, so the ring cannot follow activeFocus alone:
    // the press has to hide it. The heading is pressed because it holds no link, and this test
    // registers no handler to catch an opened address.
    QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, heading.toPoint());
    EXPECT_TRUE(text->hasActiveFocus());
    EXPECT_FALSE(ring->isVisible());
}

} // namespace
} // namespace orvane

#include "MarkdownViewTest.moc"
