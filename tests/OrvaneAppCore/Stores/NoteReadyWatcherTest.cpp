/*
 * Feeds successive loads of the session list to NoteReadyWatcher and records what it announces.
 * The watcher compares a session's ready count with the one it saw last: a first sighting only
 * sets the baseline, and a later rise is announced if the application is in the background and the
 * setting is on. Files saved for a session are attached to its next announcement, or passed on at
 * once when it has already been announced. A reset forgets all of this.
 */
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneAppCore/Stores/NoteReadyAnnouncing.h"

#include "OrvaneClient/Wire/SessionListItem.h"

#include "support/RunTask.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class RecordingAnnouncer final : public NoteReadyAnnouncing {
public:
    void announce(const NoteReadyAnnouncement& announcement) override { announced.append(announcement); }
    // Joins id and path with a space, so that one string comparison covers both.
    void rememberSavedFile(const QString& sessionID, const QUrl& fileURL) override
    {
        remembered << sessionID + u" "_s + fileURL.toLocalFile();
    }

    QList<NoteReadyAnnouncement> announced;
    QStringList remembered;
};

// A session row as the session list delivers it.
SessionListItem row(const QString& id, qint64 ready, qint64 total, const QString& title = u"Styremøte"_s)
{
    // The state stays "ready" whatever the counts say, so the tests vary nothing but the two
    // numbers.
    const QJsonObject presentation{{u"state"_s, u"ready"_s}, {u"ready_notes"_s, ready}, {u"total_notes"_s, total}};
    return SessionListItem::fromJson(
        QJsonObject{{u"id"_s, id}, {u"title"_s, title}, {u"status"_s, u"completed"_s}, {u"presentation"_s, presentation}});
}

// The watcher is declared last because it takes the announcer by reference and its callbacks use
// the members above it. The setting is read through a callback, so a test can flip it between
// loads and count how often it was asked for.
struct Watch : ::testing::Test {
    RecordingAnnouncer announcer;
    bool enabled = true;
    int enabledAsked = 0;
    QStringList log;
    NoteReadyWatcher watcher{announcer,
                             [this] {
                                 ++enabledAsked;
                                 return enabled;
                             },
                             [this](const QString& line) { log << line; }};
};

// One load of the list: the pages' counts and whether the application was
// in front.
struct Load {
    // Pairs of ready and total. Several pairs in one load are repeated rows of the same session,
    // not different sessions.
    std::vector<std::array<qint64, 2>> counts;
    bool focused = false;
    bool enabled = true;
};

} // namespace

TEST_F(Watch, ASessionWhoseReadyNotesGrewAcrossReloadsIsAnnouncedExactlyOnce)
{
    // Here s-2 is already complete when first seen, so it must stay silent throughout. The second
    // load raises s-1 from 0 to 1, and the third repeats that count, which is no growth.
    watcher.observe({row(u"s-1"_s, 0, 1), row(u"s-2"_s, 1, 1)}, false);
    watcher.observe({row(u"s-1"_s, 1, 1), row(u"s-2"_s, 1, 1)}, false);
    watcher.observe({row(u"s-1"_s, 1, 1), row(u"s-2"_s, 1, 1)}, false);

    ASSERT_EQ(announcer.announced.size(), 1);
    EXPECT_EQ(announcer.announced.first(), (NoteReadyAnnouncement{u"s-1"_s, u"Styremøte"_s, 1, 1, std::nullopt}));
    EXPECT_EQ(log, QStringList{u"note-ready notification session=s-1 1/1"_s});
}

TEST_F(Watch, AnnouncesOnlyGrowthSeenInTheBackgroundWithTheSettingOn)
{
    struct Case {
        const char* name;
        std::vector<Load> loads;
        // The ready counts announced, in order.
        std::vector<qint64> announced;
    };
    // The baseline follows the count even when nothing is announced. With the setting off, the
    // rise from 0 to 1 is lost for good, and after it is on again only the 2 is reported. A fall
    // lowers the baseline too, so 1, 0, 1 announces once. Rows of one page are taken in turn: 0
    // then 1 is growth, 1 then 1 is not.
    const std::array cases{
        Case{"first sighting with everything ready", {{{{2, 2}}}}, {}},
        Case{"growth in the background", {{{{0, 1}}}, {{{1, 1}}}}, {1}},
        Case{"growth while in front is used up", {{{{0, 1}}}, {{{1, 1}}, true}, {{{1, 1}}}}, {}},
        Case{"setting off, then on: only later growth", {{{{0, 3}}}, {{{1, 3}}, false, false}, {{{1, 3}}}, {{{2, 3}}}}, {2}},
        Case{"regenerating note rises again", {{{{1, 1}}}, {{{0, 1}}}, {{{1, 1}}}}, {1}},
        Case{"every further growth is announced", {{{{0, 2}}}, {{{1, 2}}}, {{{2, 2}}}}, {1, 2}},
        Case{"same session twice in one page", {{{{0, 2}, {1, 2}}}}, {1}},
        Case{"same session twice after a first sighting", {{{{0, 2}}}, {{{1, 2}, {1, 2}}}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use session s-1, so without the reset the last count of one case would be the
        // baseline of the next.
        watcher.reset();
        announcer.announced.clear();
        for (const Load& load : c.loads) {
            QList<SessionListItem> page;
            for (const auto& [ready, total] : load.counts)
                page.append(row(u"s-1"_s, ready, total));
            enabled = load.enabled;
            watcher.observe(page, load.focused);
        }
        std::vector<qint64> announced;
        for (const NoteReadyAnnouncement& a : announcer.announced)
            announced.push_back(a.readyNotes);
        EXPECT_EQ(announced, c.announced);
    }
}

TEST_F(Watch, AsksTheSettingOnlyForABackgroundGrowth)
{
    watcher.observe({row(u"s-1"_s, 0, 2)}, false);
    // Growth in front moves the baseline to 1 without asking for the setting. The background load
    // that follows shows no growth, so it does not ask either.
    watcher.observe({row(u"s-1"_s, 1, 2)}, true);
    watcher.observe({row(u"s-1"_s, 1, 2)}, false);
    EXPECT_EQ(enabledAsked, 0);
    watcher.observe({row(u"s-1"_s, 2, 2)}, false);
    EXPECT_EQ(enabledAsked, 1);
}

TEST_F(Watch, AFileSavedBeforeTheAnnouncementRidesInItAndOneSavedAfterIsPassedOn)
{
    const QUrl early = QUrl::fromLocalFile(u"/notes/early.md"_s);
    const QUrl late = QUrl::fromLocalFile(u"/notes/late.md"_s);
    watcher.observe({row(u"s-1"_s, 0, 2)}, false);
    // The session has been seen but not announced, so the file is held back for the announcement
    // and the announcer hears nothing yet.
    watcher.noteSaved(u"s-1"_s, early);
    EXPECT_TRUE(announcer.remembered.isEmpty());

    watcher.observe({row(u"s-1"_s, 1, 2)}, false);
    ASSERT_EQ(announcer.announced.size(), 1);
    EXPECT_EQ(announcer.announced.first().fileURL, early);

    // Now that s-1 has been announced, the file is passed on immediately. It also replaces the
    // early one for the next announcement, when the count reaches 2.
    watcher.noteSaved(u"s-1"_s, late);
    EXPECT_EQ(announcer.remembered, QStringList{u"s-1 /notes/late.md"_s});
    watcher.observe({row(u"s-1"_s, 2, 2)}, false);
    EXPECT_EQ(announcer.announced.last().fileURL, late);
}

TEST_F(Watch, AfterAResetEverySessionIsFirstSeenAgain)
{
    watcher.observe({row(u"s-1"_s, 0, 1)}, false);
    watcher.noteSaved(u"s-1"_s, QUrl::fromLocalFile(u"/notes/a.md"_s));
    watcher.reset();
    runTask(watcher.refreshForActiveOrg());
    // Without the reset this would be growth from 0 to 1. After it, the same row only sets a new
    // baseline of 1.
    watcher.observe({row(u"s-1"_s, 1, 1)}, false);
    EXPECT_TRUE(announcer.announced.isEmpty());

    watcher.noteSaved(u"s-1"_s, QUrl::fromLocalFile(u"/notes/b.md"_s));
    // Growth from the new baseline is announced again, with the file saved since the reset.
    watcher.observe({row(u"s-1"_s, 2, 2)}, false);
    ASSERT_EQ(announcer.announced.size(), 1);
    EXPECT_EQ(announcer.announced.first().fileURL, QUrl::fromLocalFile(u"/notes/b.md"_s));
}
