// The dictionary pane in a real window against the stateful back-end peer:
// entries added, edited, switched and deleted with the mouse and the
// keyboard, filters and packs, import and export, and screenshots.
#include "Dictionary/DictionaryPaneModel.h"

#include "OrvaneAppCore/Stores/DictionaryStore.h"

#include "Orvane/Dictionary/ViewDriver.h"
#include "OrvaneAppCore/Stores/StoresPeer.h"
#include "support/FileDialogDriver.h"
#include "support/ViewShots.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Drives the dictionary pane as a person would and checks both what it shows and what the back-end
// peer then holds. The fixture fills the peer with entries and packs and builds a store on the
// peer's client; open() hands that store to the pane's model and waits for the first load. Input
// then goes through ViewDriver to the window, the model and store send the requests, and the tests
// read the peer's lists back. Answers arrive asynchronously, so a test waits for a visible text or
// a condition before it checks anything that depends on it. The plugin imports register the
// statically linked QML modules the window needs.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_DictionaryPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// An entry in the back-end's own keys, which are snake case, unlike the camel case of the export
// file. Left out, the replacement becomes a JSON null and the key stays present. The ID matters to
// tests that name a request path, such as the one ending in e3.
QJsonObject entry(const QString& id, const QString& type, const QString& original, const QJsonValue& replacement = {},
                  bool caseSensitive = false, bool enabled = true)
{
    return QJsonObject{{u"id"_s, id},
                       {u"entry_type"_s, type},
                       {u"original"_s, original},
                       {u"replacement"_s, replacement},
                       {u"case_sensitive"_s, caseSensitive},
                       {u"is_enabled"_s, enabled},
                       {u"source"_s, u"manual"_s}};
}

// The terms and corrections are the same for both packs: 3 terms and 1 correction give the
// entry_count of 4, written by hand, that the filter test sees as "4 oppføringer". The correction
// is also the chip it waits for after unfolding, so a change here has to be followed there.
QJsonObject pack(const QString& id, const QString& name, const QString& icon, const QString& author, bool subscribed)
{
    return QJsonObject{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"description"_s, u"Navn og faguttrykk fra skyplattformer, nettverk og drift av store tjenester."_s},
        {u"author"_s, author},
        {u"icon"_s, icon},
        {u"version"_s, u"1"_s},
        {u"terms"_s, QJsonArray{u"Kubernetes"_s, u"Terraform"_s, u"PostgreSQL"_s}},
        {u"corrections"_s,
         QJsonArray{
             QJsonObject{{u"original"_s, u"kubernetees"_s}, {u"replacement"_s, u"Kubernetes"_s}, {u"case_sensitive"_s, false}}}},
        {u"entry_count"_s, 4},
        {u"is_subscribed"_s, subscribed},
    };
}

// The root has to be a Window, since ViewDriver casts what it creates to QQuickWindow. The object
// name "pane" is how open() finds the view.
const QByteArray paneWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Dictionary
Window {
    width: 900
    height: 640
    color: OrvaneColor.background
    DictionaryPane { objectName: "pane"; anchors.fill: parent }
}
)";

// GoogleTest builds a new fixture for each test, so the peer, the store and the window start
// afresh and no test sees another's changes.
class DictionaryViewTest : public ::testing::Test {
protected:
    DictionaryViewTest()
    {
        // "Orvane" is case sensitive, "Fjordkontoret" starts switched off and only the first pack
        // is subscribed. The order counts too: the filter test takes the unsubscribed pack as the
        // last one in the store.
        peer.setLists({{u"entries"_s, QJsonArray{entry(u"e1"_s, u"term"_s, u"Orvane"_s, {}, true),
                                                 entry(u"e2"_s, u"correction"_s, u"dravick"_s, u"Dravik"_s),
                                                 entry(u"e3"_s, u"term"_s, u"Fjordkontoret"_s, {}, false, false)}},
                       {u"packs"_s, QJsonArray{pack(u"p1"_s, u"Sky og drift"_s, u"cloud"_s, u"Velno"_s, true),
                                               pack(u"p2"_s, u"Helse"_s, u"activity"_s, u"Helsenorge"_s, false)}}});
    }

    // The pane over the store, on screen and loaded.
    void open()
    {
        // The store is set before appear(), so that loading has something to load from. Only the
        // packs are waited for, which is why the tests go on to wait for an entry's text
        // themselves. The method returns void because ASSERT_TRUE leaves through a plain return.
        QQuickItem* item = view.named(u"pane"_s);
        ASSERT_TRUE(item);
        pane = item->property("paneModel").value<DictionaryPaneModel*>();
        ASSERT_TRUE(pane);
        pane->setStore(&store);
        pane->appear();
        ASSERT_TRUE(waitUntil([this] { return store.packsHasEverLoaded(); }));
    }

    // Asks the peer anew on each call, so the answer is what the back-end holds now and not what
    // the store or the pane believes.
    QJsonArray entriesAtPeer() const
    {
        return peer.server.controlGet(u"/__lists"_s).object()[u"orgs"_s][StoresPeer::orgA][u"entries"_s].toArray();
    }
    // Looks up by text, since a test does not know the ID the peer gives a new entry. The first
    // match is returned, and an empty object when there is none, which callers check with
    // isEmpty().
    QJsonObject entryAtPeer(const QString& original) const
    {
        for (const QJsonValue e : entriesAtPeer()) {
            if (e[u"original"_s].toString() == original)
                return e.toObject();
        }
        return {};
    }
    // The row card that shows this text.
    QQuickItem* rowShowing(const QString& text)
    {
        QQuickItem* label = view.showing(text);
        while (label && !label->property("entryID").isValid())
            label = label->parentItem();
        return label;
    }

    // The order matters: the store refers to the peer's client and the pane in the view to the
    // store, and members are destroyed in reverse, so each goes before what it uses. The pane
    // model is not owned here; it comes from the QML item and is null until open() has run.
    StoresPeer peer;
    DictionaryStore store{*peer.client};
    ViewDriver view{paneWindow};
    DictionaryPaneModel* pane = nullptr;
};

} // namespace

TEST_F(DictionaryViewTest, AddsEditsSwitchesAndDeletesEntriesWithRealInput)
{
    open();
    ASSERT_TRUE(view.waitShowing(u"Fjordkontoret"_s));
    EXPECT_TRUE(view.showing(u"Dravik"_s));
    writeViewShots(view.window(), u"dictionary-pane"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // A new term, typed into the editor and saved with Return.
    view.click(view.named(u"addTerm"_s));
    ASSERT_TRUE(view.waitShowing(u"Nytt ord"_s));
    QQuickItem* save = view.named(u"saveButton"_s);
    ASSERT_TRUE(save);
    // An empty original cannot be saved; the first typed text enables the button.
    EXPECT_FALSE(save->isEnabled());
    view.click(view.named(u"originalField"_s));
    view.type(u"Kubernetes"_s);
    EXPECT_TRUE(save->isEnabled());
    view.click(view.named(u"caseSensitiveToggle"_s));
    writeViewShots(view.window(), u"dictionary-editor"_s);
    view.key(Qt::Key_Return);
    // The title must be gone before the text is looked for: showing() matches any item with that
    // text, and the open editor's field holds "Kubernetes" as well.
    ASSERT_TRUE(view.waitGone(u"Nytt ord"_s));
    ASSERT_TRUE(view.waitShowing(u"Kubernetes"_s));
    EXPECT_EQ(entryAtPeer(u"Kubernetes"_s)[u"entry_type"_s].toString(), u"term"_s);
    EXPECT_TRUE(entryAtPeer(u"Kubernetes"_s)[u"case_sensitive"_s].toBool());

    // A click on the row edits it.
    view.click(u"Kubernetes"_s);
    ASSERT_TRUE(view.waitShowing(u"Rediger ord"_s));
    view.click(view.named(u"originalField"_s));
    // The click lands in the middle of the field and may leave the cursor inside the word. End
    // moves it behind the text, so that typing gives "Kubernetes Engine".
    view.key(Qt::Key_End);
    view.type(u" Engine"_s);
    view.click(view.named(u"saveButton"_s));
    ASSERT_TRUE(view.waitGone(u"Rediger ord"_s));
    ASSERT_TRUE(view.waitShowing(u"Kubernetes Engine"_s));
    EXPECT_FALSE(entryAtPeer(u"Kubernetes Engine"_s).isEmpty());

    // The switch turns the entry off at the peer and edits nothing.
    QQuickItem* row = rowShowing(u"Orvane"_s);
    ASSERT_TRUE(row);
    // Every row's switch has the same object name, so the search starts at this row's card.
    view.click(ViewDriver::find(row, [](QQuickItem* i) { return i->objectName() == u"entryToggle"_s; }));
    // The default of true makes a missing value count as still on; only an explicit false from the
    // peer ends the wait.
    ASSERT_TRUE(waitUntil([&] { return !entryAtPeer(u"Orvane"_s)[u"is_enabled"_s].toBool(true); }));
    EXPECT_FALSE(view.showing(u"Rediger ord"_s));

    // A refused switch goes back and says why.
    peer.fail(u"PATCH"_s, u"/api/dictionary/entries/e3"_s, 404);
    // "Fjordkontoret" is e3, the entry whose PATCH was just set to fail. The 404 is worded by its
    // status, as a failed save in the editor is.
    row = rowShowing(u"Fjordkontoret"_s);
    view.click(ViewDriver::find(row, [](QQuickItem* i) { return i->objectName() == u"entryToggle"_s; }));
    ASSERT_TRUE(view.waitShowing(u"Kunne ikke fullføre"_s));
    EXPECT_TRUE(view.showing(u"Oppføringen finnes ikke lenger."_s));
    view.click(view.named(u"errorAlertOK"_s));
    ASSERT_TRUE(view.waitGone(u"Kunne ikke fullføre"_s));

    // Deleting asks first; "Avbryt" deletes nothing, "Slett" deletes.
    view.click(u"Kubernetes Engine"_s, Qt::RightButton);
    ASSERT_TRUE(view.waitShowing(u"Slett"_s));
    view.click(u"Slett"_s);
    ASSERT_TRUE(view.waitShowing(u"Slette oppføringen?"_s));
    // The dialog's disappearance is awaited before the peer is asked, so the check covers the
    // finished cancel and not a dialog still open.
    view.click(u"Avbryt"_s);
    ASSERT_TRUE(view.waitGone(u"Slette oppføringen?"_s));
    EXPECT_FALSE(entryAtPeer(u"Kubernetes Engine"_s).isEmpty());
    view.click(u"Kubernetes Engine"_s, Qt::RightButton);
    ASSERT_TRUE(view.waitShowing(u"Slett"_s));
    view.click(u"Slett"_s);
    ASSERT_TRUE(view.waitShowing(u"Slette oppføringen?"_s));
    writeViewShots(view.window(), u"dictionary-delete"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    // The confirming button is found by its object name, because a search for "Slett" would take
    // the first visible item with that text.
    view.click(view.named(u"confirmDelete"_s));
    ASSERT_TRUE(view.waitGone(u"Kubernetes Engine"_s));
    EXPECT_TRUE(entryAtPeer(u"Kubernetes Engine"_s).isEmpty());
}

TEST_F(DictionaryViewTest, FiltersTheEntriesAndSubscribesToAPack)
{
    open();
    ASSERT_TRUE(view.waitShowing(u"Orvane"_s));

    // Tab reaches the filter, the entry actions and the rows' switches.
    QStringList reached;
    // Only whether each name was reached is checked, not the order or how often. The 16 presses
    // leave room for stops that are not in the list below.
    for (int press = 0; press < 16; ++press) {
        view.key(Qt::Key_Tab);
        if (QQuickItem* focused = view.window().activeFocusItem())
            reached << focused->objectName();
    }
    for (const QString& name : {u"filter-Alle"_s, u"filter-Pakker"_s, u"addTerm"_s, u"moreMenu"_s, u"entryToggle"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(reached.contains(name));
    }
    // "Orvane" is a term and "Dravik" the replacement in a correction, so each filter shows one
    // and hides the other. The wait comes first, and the opposite text is checked once the list
    // has changed.
    view.click(view.named(u"filter-Korreksjoner"_s));
    ASSERT_TRUE(view.waitGone(u"Orvane"_s));
    EXPECT_TRUE(view.showing(u"Dravik"_s));
    view.click(view.named(u"filter-Ord"_s));
    ASSERT_TRUE(view.waitShowing(u"Orvane"_s));
    EXPECT_FALSE(view.showing(u"Dravik"_s));
    // The arrows move the filter as in any radio group, and the focus with it.
    view.key(Qt::Key_Right);
    ASSERT_TRUE(view.waitShowing(u"Dravik"_s));
    EXPECT_FALSE(view.showing(u"Orvane"_s));
    // The arrow keys work here because the click on the filter above left the focus on it.
    EXPECT_EQ(view.window().activeFocusItem(), view.named(u"filter-Korreksjoner"_s));
    view.key(Qt::Key_Left);
    ASSERT_TRUE(view.waitShowing(u"Orvane"_s));
    EXPECT_EQ(view.named(u"filter-Ord"_s)->property("selected").toBool(), true);

    view.click(view.named(u"filter-Pakker"_s));
    ASSERT_TRUE(view.waitShowing(u"Sky og drift"_s));
    // named() finds visible items only, so null means that the button is hidden, whether or not it
    // still exists.
    EXPECT_FALSE(view.named(u"addTerm"_s));
    EXPECT_TRUE(view.showing(u"av Helsenorge"_s));
    // This pack's publisher is the one whose line the wording leaves out, so its card shows none.
    EXPECT_FALSE(view.showing(u"av Velno"_s));
    EXPECT_TRUE(view.showing(u"4 oppføringer"_s));

    // The second pack's switch subscribes it at the peer.
    QQuickItem* helse = view.showing(u"Helse"_s);
    // showing() compares the whole text, so "Helse" does not match the "av Helsenorge" line. From
    // the label the loop climbs to the card, the ancestor with a packID.
    while (helse && !helse->property("packID").isValid())
        helse = helse->parentItem();
    ASSERT_TRUE(helse);
    view.click(ViewDriver::find(helse, [](QQuickItem* i) { return i->objectName() == u"packToggle"_s; }));
    ASSERT_TRUE(waitUntil([&] { return peer.count(u"POST"_s, u"/api/dictionary/packs/p2/activate"_s) == 1; }));
    // The request being counted does not mean that its answer has been handled, so the store is
    // waited for as well. p2 is the last of the two packs.
    ASSERT_TRUE(waitUntil([&] { return store.packs().last().isSubscribed; }));
    QQuickItem* unfold = ViewDriver::find(helse, [](QQuickItem* i) { return i->objectName() == u"packUnfold"_s; });
    view.click(unfold);
    ASSERT_TRUE(view.waitShowing(u"kubernetees → Kubernetes"_s));
    // The chevron and the switch have ended their turns.
    QQuickItem* toggle = ViewDriver::find(helse, [](QQuickItem* i) { return i->objectName() == u"packToggle"_s; });
    // Both animations must have reached their end values, a quarter turn and the far right, or the
    // screenshot would catch them at some point in between.
    ASSERT_TRUE(view.waitFor([&] {
        return unfold->property("contentItem").value<QQuickItem*>()->rotation() == 90 &&
               toggle->property("visualPosition").toReal() == 1.0;
    }));
    writeViewShots(view.window(), u"dictionary-packs"_s);
}

TEST_F(DictionaryViewTest, ImportsAFileAndExportsTheDictionaryByteForByte)
{
    open();
    ASSERT_TRUE(view.waitShowing(u"Orvane"_s));
    const QTemporaryDir dir;

    // Calls the model directly, past the menu and the file dialog, which have a test of their own.
    pane->importFile(QUrl::fromLocalFile(QStringLiteral(ORVANE_DICTIONARY_FIXTURES "/valid.json")));
    ASSERT_TRUE(view.waitShowing(u"Import fullført"_s));
    // The counts add up to the file's three entries: 0 + 2 + 1.
    EXPECT_TRUE(view.showing(u"Importerte 0, hoppet over 2, avviste 1."_s));
    const QJsonArray requests = peer.requests();
    QJsonArray sent;
    for (const QJsonValue r : requests)
        if (r[u"path"_s].toString() == u"/api/dictionary/import"_s)
            sent = r[u"body"_s].toArray();
    ASSERT_EQ(sent.size(), 3);
    // The correction without a replacement is sent without that key, not with a null, and the two
    // switches are written out with their values.
    EXPECT_EQ(sent.at(2).toObject(), (QJsonObject{{u"type"_s, u"correction"_s},
                                                  {u"original"_s, u"kubernetees"_s},
                                                  {u"caseSensitive"_s, false},
                                                  {u"isEnabled"_s, true}}));
    writeViewShots(view.window(), u"dictionary-import-result"_s);
    view.click(view.named(u"importResultOK"_s));
    ASSERT_TRUE(view.waitGone(u"Import fullført"_s));

    // Refused before anything is sent: too large, and not a dictionary.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    // A run of brackets is no valid JSON either, so the size message shows that the file is
    // refused for its size first. The object would be a valid entry inside an array; on its own it
    // has the wrong shape.
    const std::array cases{
        Case{"3 MB", QByteArray(3'000'000, '['), u"Filen er for stor (maks 2 MB)."_s},
        Case{"an object", QByteArray("{\"type\": \"term\", \"original\": \"x\"}"), u"Filen er ikke en gyldig ordbok-eksport."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"import.json"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing flushes the buffered bytes; importFile reads the file by its path and would
        // otherwise miss some of them.
        file.close();
        pane->importFile(QUrl::fromLocalFile(path));
        ASSERT_TRUE(view.waitShowing(c.error));
        // The busy message is already cleared when the alert appears.
        EXPECT_EQ(pane->busyMessage(), QString());
        // Escape answers the alert as its only button does.
        view.key(Qt::Key_Escape);
        ASSERT_TRUE(view.waitGone(c.error));
    }
    // The one request is the valid import at the start; neither refused file added another.
    EXPECT_EQ(peer.count(u"POST"_s, u"/api/dictionary/import"_s), 1);

    // The export is saved as the back-end sent it.
    const QSignalSpy ready(pane, &DictionaryPaneModel::exportReady);
    pane->startExport();
    // Exporting takes two steps: startExport fetches the bytes and exportReady tells that they are
    // there, then saveExport writes them to the chosen place. Saving before the signal would come
    // too early.
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(pane->busyMessage(), QString());
    const QString exported = dir.filePath(u"dictionary-export.json"_s);
    pane->saveExport(QUrl::fromLocalFile(exported));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // exportData() asks the back-end again; the comparison holds because nothing changes the
    // dictionary in between.
    EXPECT_EQ(file.readAll(), runTask(store.exportData()));
    EXPECT_EQ(pane->actionError(), QString());
}

TEST_F(DictionaryViewTest, ExportAndImportGoThroughTheFileDialogsFromTheMenu)
{
    // The dialogs save to and list the documents folder of this home, so it is set up before
    // either one opens.
    ScopedHome home;
    open();
    ASSERT_TRUE(view.waitShowing(u"Orvane"_s));
    FileDialogDriver dialog(view.window());

    // "Eksporter…": the save dialog proposes the export's name; the file
    // goes where it says, as the back-end sent it.
    view.click(view.named(u"moreMenu"_s));
    ASSERT_TRUE(view.waitShowing(u"Eksporter…"_s));
    view.click(u"Eksporter…"_s);
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.fileName(), u"dictionary-export.json"_s);
    EXPECT_EQ(dialog.title(), u"Eksporter ordboken"_s);
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Lagre"_s, u"Avbryt"_s}));
    writeViewShots(view.window(), u"dictionary-export-dialog"_s, {smallWindow});
    // The space and the "ø" are percent-encoded in a URL, so this also checks that the file gets
    // its plain name back on disk.
    dialog.typeFileName(u"ordbok høst.json"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    QFile exported(home.documentsFile(u"ordbok høst.json"_s));
    // The dialog may close before the export is written, so the file itself is waited for.
    ASSERT_TRUE(waitUntil([&] { return exported.exists(); }));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), runTask(store.exportData()));
    EXPECT_EQ(pane->actionError(), QString());

    // "Importer…": the open dialog lists the documents; the picked file is
    // sent and its result shown.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANE_DICTIONARY_FIXTURES "/valid.json"), home.documentsFile(u"fra kollega.json"_s)));
    view.click(view.named(u"moreMenu"_s));
    ASSERT_TRUE(view.waitShowing(u"Importer…"_s));
    view.click(u"Importer…"_s);
    ASSERT_TRUE(dialog.opened());
    // An existing file is picked from the list, so this dialog shows no name field, unlike the one
    // for saving.
    EXPECT_FALSE(dialog.fileNameShown());
    EXPECT_EQ(dialog.title(), u"Importer en ordbok"_s);
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Åpne"_s, u"Avbryt"_s}));
    writeViewShots(view.window(), u"dictionary-import-dialog"_s, {smallWindow});
    ASSERT_TRUE(dialog.pick(u"fra kollega.json"_s));
    ASSERT_TRUE(dialog.press(u"Åpne"_s));
    ASSERT_TRUE(dialog.closed());
    ASSERT_TRUE(view.waitShowing(u"Import fullført"_s));
    EXPECT_TRUE(view.showing(u"Importerte 0, hoppet over 2, avviste 1."_s));
    EXPECT_EQ(peer.count(u"POST"_s, u"/api/dictionary/import"_s), 1);
}

TEST_F(DictionaryViewTest, ShowsTheEmptyDictionaryAndTheLoadError)
{
    // Replaces the fixture's lists before open() loads them. An empty answer still counts as
    // loaded, so open() does not wait in vain.
    peer.setLists({});
    open();
    ASSERT_TRUE(view.waitShowing(u"Ordboken er tom"_s));
    writeViewShots(view.window(), u"dictionary-empty"_s);
    view.click(u"Bla i pakker"_s);
    ASSERT_TRUE(view.waitShowing(u"Ingen pakker"_s));

    peer.fail(u"GET"_s, u"/api/dictionary/packs"_s, 500);
    view.click(view.named(u"filter-Pakker"_s));
    // The packs have already been loaded as empty, so a reload is needed to meet the prepared
    // failure.
    pane->retry();
    ASSERT_TRUE(view.waitShowing(u"Kunne ikke hente ordboken"_s));
    writeViewShots(view.window(), u"dictionary-error"_s);
    // Nothing in the test lifts the failure, so this second attempt succeeds only because the
    // first one used it up.
    view.click(u"Prøv igjen"_s);
    ASSERT_TRUE(view.waitShowing(u"Ingen pakker"_s));
}
