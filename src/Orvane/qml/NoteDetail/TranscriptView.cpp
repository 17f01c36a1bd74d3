/*
 * Keeps the rows of a list in step with segments, search, playback and a citation flash, which
 * change independently. setSegments builds bare rows; rowAt lays the current states over one, and
 * the two refreshRows put all rows or just the named ones in the model and emit changed, so state
 * has to be set before they are called. A typed search runs on a worker and comes back through
 * take, with a shared counter telling stale results apart. Playback requests scrolling only while
 * m_followPlayback holds, which a wheel turn or a citation jump ends.
 */
#include "NoteDetail/TranscriptView.h"

#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneClient/Transcript/SpeakerIdentity.h"
#include "OrvaneClient/Transcript/TranscriptSearch.h"
#include "OrvaneClient/Transcript/TranscriptTurns.h"
#include "OrvanePlatform/SerialWorker.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {

const std::array<StoreListRole<TranscriptRow>, 12> TranscriptRowRoles::roles{{
    {"segmentID", [](const TranscriptRow& r) { return QVariant(r.id); }},
    {"text", [](const TranscriptRow& r) { return QVariant(r.text); }},
    {"highlights", [](const TranscriptRow& r) { return QVariant::fromValue(TranscriptView::highlightRanges(r.occurrences)); }},
    {"startsTurn", [](const TranscriptRow& r) { return QVariant(r.startsTurn); }},
    {"firstTurn", [](const TranscriptRow& r) { return QVariant(r.firstTurn); }},
    {"speakerName", [](const TranscriptRow& r) { return QVariant(r.speakerName); }},
    {"speakerSlot", [](const TranscriptRow& r) { return QVariant(r.speakerSlot); }},
    {"timeText", [](const TranscriptRow& r) { return QVariant(r.timeText); }},
    {"isActive", [](const TranscriptRow& r) { return QVariant(r.isActive); }},
    {"isCurrentMatch", [](const TranscriptRow& r) { return QVariant(r.isCurrentMatch); }},
    {"isCitationFlash", [](const TranscriptRow& r) { return QVariant(r.isCitationFlash); }},
    {"tappable", [](const TranscriptRow& r) { return QVariant(r.tappable); }},
}};

TranscriptView::TranscriptView(QObject* parent) : QObject(parent), m_clock(&SystemClock::continuous()) {}

TranscriptView::~TranscriptView()
{
    // A search still queued gives up; the worker waits for the one running.
    m_latestSearch->fetch_add(1);
    removeScrollWheelMonitor();
}

QList<int> TranscriptView::highlightRanges(const TranscriptOccurrences& found)
{
    QList<int> ranges;
    // Two ints for each pair: (3, 5) and (12, 5) become 3, 5, 12, 5.
    ranges.reserve(found.size() * 2);
    for (const auto& [start, length] : found)
        ranges << int(start) << int(length);
    return ranges;
}

std::optional<QString> TranscriptView::activeSegmentAt(const QList<TranscriptSegment>& segments, double seconds)
{
    // Searches from the back, so the first hit is the last in the list. With starts at 0, 4000 and
    // 9000 ms, 4.5 seconds skips 9.0 and stops at 4.0; at exactly 9.0 the third is already active.
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (double(it->startTimeMs) / 1000.0 <= seconds)
            return it->id;
    }
    return std::nullopt;
}

void TranscriptView::setSegments(QList<TranscriptSegment> segments)
{
    // The inspector hands the segments over at each change of its source; stopping here spares the
    // rebuild and leaves a search under way alone.
    if (segments == m_segments)
        return;
    m_segments = std::move(segments);
    m_baseRows.clear();
    m_baseRows.reserve(m_segments.size());
    m_rowOf.clear();
    // Runs backwards because insert overwrites: of two rows with one id, the lower index is
    // written last and stays.
    for (qsizetype index = m_segments.size() - 1; index >= 0; --index)
        m_rowOf.insert(m_segments.at(index).id, index);
    const QStringList speakers = SpeakerIdentity::orderedSpeakers(m_segments);
    bool first = true;
    // The turns must yield the segments in their original order and number: m_rowOf and
    // m_occurrences go by index in m_segments, and rowAt uses the same index on m_baseRows.
    for (const TranscriptTurn& turn : TranscriptTurns::build(m_segments)) {
        for (qsizetype i = 0; i < turn.segments.size(); ++i) {
            const TranscriptSegment& segment = turn.segments.at(i);
            TranscriptRow row;
            row.id = segment.id;
            row.text = segment.text;
            row.startsTurn = i == 0;
            row.firstTurn = row.startsTurn && first;
            if (row.startsTurn) {
                first = false;
                if (turn.speaker) {
                    row.speakerName = SpeakerIdentity::displayName(*turn.speaker, speakers);
                    // A speaker without a colour index gets slot 0; the default -1 remains on
                    // turns without a speaker and on rows that open no turn.
                    row.speakerSlot = SpeakerIdentity::colorIndex(turn.speaker, speakers).value_or(0);
                }
                row.timeText = RecordingDurationFormatter::format(double(turn.startTimeMs) / 1000.0);
            }
            m_baseRows.append(row);
        }
    }
    // The rows and their matches change together; a search for the old
    // segments still under way is dropped.
    m_latestSearch->fetch_add(1);
    m_searching = false;
    // Runs on this thread, unlike a typed search. The focus index is kept even if fewer matches
    // remain; currentMatchID and counterText cap it.
    Found found = find(m_segments, m_searchQuery);
    m_matches = std::move(found.matches);
    m_occurrences = std::move(found.occurrences);
    m_activeSegmentID = m_player ? activeSegmentAt(m_segments, m_player->currentTime()) : std::nullopt;
    refreshRows();
}

void TranscriptView::setPlayerModel(AudioPlayerModel* player)
{
    if (player == m_player)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    m_player = player;
    if (player) {
        // Starting or pausing alters no row, only the follow button, so isPlayingChanged goes
        // straight to changed.
        m_playerConnections = {
            connect(player, &AudioPlayerModel::currentTimeChanged, this, &TranscriptView::playerTimeChanged),
            connect(player, &AudioPlayerModel::isPlayingChanged, this, &TranscriptView::changed),
            connect(player, &QObject::destroyed, this, [this] { setPlayerModel(nullptr); }),
        };
    }
    m_activeSegmentID = player ? activeSegmentAt(m_segments, player->currentTime()) : std::nullopt;
    refreshRows();
}

void TranscriptView::setScrollTargetID(const std::optional<QString>& segmentID)
{
    if (segmentID == m_scrollTargetID)
        return;
    m_scrollTargetID = segmentID;
    // Without a list on screen the target just waits for contentAppeared.
    if (m_scrollTargetID && contentOnScreen())
        jumpToCitation(*m_scrollTargetID);
}

void TranscriptView::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    m_searchFocusIndex = 0;
    // fetch_add returns the value before the addition, so with the counter at 4 this search is
    // number 5. Those numbered 4 or lower now differ from the counter and are dropped.
    const std::uint64_t search = m_latestSearch->fetch_add(1) + 1;
    if (m_searchQuery.trimmed().isEmpty() || m_segments.isEmpty()) {
        m_searching = false;
        take({});
        return;
    }
    m_searching = true;
    Q_EMIT changed();
    if (!m_searchWorker)
        m_searchWorker = std::make_unique<SerialWorker>(u"Transcript search"_s);
    (void)findMatches(QPointer(this), m_searchWorker.get(), m_latestSearch, search, m_segments, m_searchQuery);
}

// Static, with all it needs in its own parameters, as the view may be gone when the worker is
// done. The shared counter can outlive the view, and self tells whether there is still one to take
// the result.
QCoro::Task<void> TranscriptView::findMatches(QPointer<TranscriptView> self, SerialWorker* worker,
                                              std::shared_ptr<std::atomic<std::uint64_t>> latest, std::uint64_t search,
                                              QList<TranscriptSegment> segments, QString query)
{
    // Typing queues a search a keystroke; only the newest is worth running.
    std::optional<Found> found = co_await worker->run([&]() -> std::optional<Found> {
        if (latest->load() != search)
            return std::nullopt;
        return find(segments, query);
    });
    // Compared a second time because the query or the segments can change while find runs.
    if (!self || !found || latest->load() != search)
        co_return;
    self->m_searching = false;
    self->take(std::move(*found));
}

TranscriptView::Found TranscriptView::find(const QList<TranscriptSegment>& segments, const QString& query)
{
    Found found;
    if (query.trimmed().isEmpty())
        return found;
    found.matches = TranscriptSearch::matches(segments, query);
    found.occurrences.reserve(segments.size());
    // Adds an entry for a segment without a hit too, so that index i here is segment i. A blank
    // query leaves the list empty instead, which rowAt allows for.
    for (const TranscriptSegment& segment : segments)
        found.occurrences.append(TranscriptSearch::occurrences(segment.text, query));
    return found;
}

void TranscriptView::take(Found found)
{
    m_matches = std::move(found.matches);
    m_occurrences = std::move(found.occurrences);
    refreshRows();
}

QString TranscriptView::counterText() const
{
    const qsizetype count = m_matches.size();
    // The position counts from 1 and is capped: focus index 4 with 2 matches left gives min(4, 1)
    // + 1, shown as 2 av 2. No matches give 0 av 0.
    const qsizetype position = count == 0 ? 0 : qMin<qsizetype>(m_searchFocusIndex, count - 1) + 1;
    return tr("%1 av %2").arg(QString::number(position), QString::number(count));
}

bool TranscriptView::showsFollowButton() const
{
    return !m_followPlayback && playing();
}

std::optional<QString> TranscriptView::currentMatchID() const
{
    if (m_matches.isEmpty())
        return std::nullopt;
    return m_matches.at(qMin<qsizetype>(m_searchFocusIndex, m_matches.size() - 1));
}

void TranscriptView::stepMatch(int step)
{
    const int count = int(m_matches.size());
    if (count == 0)
        return;
    const std::optional<QString> previous = currentMatchID();
    // The remainder keeps its sign in C++, so count is added before the second one: with 5
    // matches, step -1 from 0 gives -1, then 4. Step 1 from 4 gives 0.
    m_searchFocusIndex = ((m_searchFocusIndex + step) % count + count) % count;
    refreshRows({previous, currentMatchID()});
    scrollTo(m_matches.at(m_searchFocusIndex));
}

void TranscriptView::resumeFollowing()
{
    m_followPlayback = true;
    const std::optional<QString> previous = m_activeSegmentID;
    if (m_player) {
        // Scrolls now, because playerTimeChanged would wait until playback enters another segment.
        m_activeSegmentID = activeSegmentAt(m_segments, m_player->currentTime());
        if (m_activeSegmentID)
            scrollTo(*m_activeSegmentID);
    }
    refreshRows({previous, m_activeSegmentID});
}

void TranscriptView::playFromSegment(const QString& segmentID)
{
    if (!m_player)
        return;
    const auto segment =
        std::find_if(m_segments.cbegin(), m_segments.cend(), [&](const TranscriptSegment& s) { return s.id == segmentID; });
    if (segment == m_segments.cend())
        return;
    m_player->seek(double(segment->startTimeMs) / 1000.0);
    m_followPlayback = true;
    // Playback is started through a toggle, so it is requested only when the player was not
    // already running.
    const bool wasPlaying = playing();
    Q_EMIT changed();
    if (!wasPlaying)
        m_player->requestTogglePlay();
}

void TranscriptView::contentAppeared(QQuickItem* list)
{
    // The list may come back in another window, so the filter leaves the old one first.
    removeScrollWheelMonitor();
    m_list = list;
    if (list && list->window()) {
        list->window()->installEventFilter(this);
        m_scrollWheelMonitor = list->window();
    }
    if (m_scrollTargetID)
        jumpToCitation(*m_scrollTargetID);
}

void TranscriptView::contentDisappeared()
{
    removeScrollWheelMonitor();
    m_list.clear();
}

void TranscriptView::removeScrollWheelMonitor()
{
    if (m_scrollWheelMonitor)
        m_scrollWheelMonitor->removeEventFilter(this);
    m_scrollWheelMonitor.clear();
}

bool TranscriptView::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the window's wheel events without ever taking one: the list
    // still scrolls.
    if (event->type() == QEvent::Wheel && m_list) {
        // The event was sent to the window, so its position is in scene coordinates and has to be
        // mapped into the list before the hit test.
        const QPointF at = m_list->mapFromScene(static_cast<QWheelEvent*>(event)->position());
        if (m_list->contains(at))
            wheelOverTranscript();
    }
    return QObject::eventFilter(watched, event);
}

void TranscriptView::wheelOverTranscript()
{
    // Later wheel events have nothing left to change; following stays off until resumeFollowing or
    // playFromSegment turns it on.
    if (!m_followPlayback)
        return;
    m_followPlayback = false;
    Q_EMIT changed();
}

void TranscriptView::jumpToCitation(const QString& segmentID)
{
    // Otherwise the next segment played would scroll the list away from the citation.
    m_followPlayback = false;
    scrollTo(segmentID);
    const std::optional<QString> previous = m_flashedSegmentID;
    m_flashedSegmentID = segmentID;
    refreshRows({previous, segmentID});
    if (m_onScrollTargetConsumed)
        m_onScrollTargetConsumed();
    (void)endFlash(QPointer(this), m_clock, segmentID);
}

QCoro::Task<void> TranscriptView::endFlash(QPointer<TranscriptView> self, Clock* clock, QString segmentID)
{
    try {
        co_await sleep(*clock, 2s);
    } catch (const std::exception&) {
        // The flash still ends.
    }
    // A later jump may have moved the flash. If B is cited a second after A, A's timer finds B
    // here and leaves it to B's own timer.
    if (!self || self->m_flashedSegmentID != segmentID)
        co_return;
    self->m_flashedSegmentID.reset();
    self->refreshRows({segmentID});
}

void TranscriptView::playerTimeChanged()
{
    const std::optional<QString> active = activeSegmentAt(m_segments, m_player ? m_player->currentTime() : 0);
    if (active == m_activeSegmentID)
        return;
    const std::optional<QString> previous = m_activeSegmentID;
    m_activeSegmentID = active;
    // A seek while paused marks the new row but leaves the list where it is.
    if (active && m_followPlayback && playing())
        scrollTo(*active);
    refreshRows({previous, active});
}

void TranscriptView::scrollTo(const QString& segmentID)
{
    const qsizetype row = m_rowOf.value(segmentID, -1);
    if (row >= 0)
        Q_EMIT scrollRequested(int(row));
}

TranscriptRow TranscriptView::rowAt(qsizetype index, const std::optional<QString>& currentMatch) const
{
    TranscriptRow row = m_baseRows.at(index);
    if (index < m_occurrences.size())
        row.occurrences = m_occurrences.at(index);
    // An unset optional equals no id, so with nothing active, matched or flashed these three are
    // false.
    row.isActive = m_activeSegmentID == row.id;
    row.isCurrentMatch = currentMatch == row.id;
    row.isCitationFlash = m_flashedSegmentID == row.id;
    row.tappable = !m_player.isNull();
    return row;
}

void TranscriptView::refreshRows()
{
    const std::optional<QString> current = currentMatchID();
    QList<TranscriptRow> rows;
    rows.reserve(m_baseRows.size());
    for (qsizetype index = 0; index < m_baseRows.size(); ++index)
        rows.append(rowAt(index, current));
    m_rows.replace(std::move(rows));
    Q_EMIT changed();
}

// Playing, stepping and flashing change one or two rows of a long list.
void TranscriptView::refreshRows(std::initializer_list<std::optional<QString>> segmentIDs)
{
    const std::optional<QString> current = currentMatchID();
    for (const std::optional<QString>& id : segmentIDs) {
        // Unset and unknown ids are passed over, so callers can name the state before and after
        // without checking either; changed is emitted even when no row was updated.
        const qsizetype index = id ? m_rowOf.value(*id, -1) : -1;
        if (index >= 0)
            m_rows.update(rowAt(index, current));
    }
    Q_EMIT changed();
}

} // namespace orvane
