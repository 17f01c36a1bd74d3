#pragma once

#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace orvane {

class Clock;
class SerialWorker;

// Where a query occurs in a text: (start, length) of each occurrence.
using TranscriptOccurrences = QList<std::pair<qsizetype, qsizetype>>;

// One row of the transcript list: a segment with what its turn header shows
// when it opens a turn, and the states that colour it.
struct TranscriptRow {
    QString id;
    QString text;
    // The query's occurrences in the text, shown on the highlight. A row
    // stays equal from one keystroke to the next unless its own
    // occurrences change, so typing refreshes only the rows it highlights.
    TranscriptOccurrences occurrences;
    bool startsTurn = false;
    bool firstTurn = false;
    // Empty when the turn has no speaker.
    QString speakerName;
    int speakerSlot = -1;
    QString timeText;
    bool isActive = false;
    bool isCurrentMatch = false;
    bool isCitationFlash = false;
    bool tappable = false;

    friend bool operator==(const TranscriptRow&, const TranscriptRow&) = default;
};

struct TranscriptRowRoles {
    static QString key(const TranscriptRow& row) { return row.id; }
    static const std::array<StoreListRole<TranscriptRow>, 12> roles;
};

using TranscriptRowsModel = StoreListModel<TranscriptRow, TranscriptRowRoles>;

// The transcript of one recording as a list of speaker turns with search,
// following the playback, play from a segment and the citation jump. It
// owns only view state; all it changes outside itself is the player's
// position and playing state. The list view tells it when its content comes
// on and leaves the screen, and scrolls when asked by scrollRequested.
class TranscriptView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the transcript inspector")
    Q_PROPERTY(orvane::StoreListModelBase* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    Q_PROPERTY(bool showsSearchNavigation READ showsSearchNavigation NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool canStepMatches READ canStepMatches NOTIFY changed)
    Q_PROPERTY(bool followPlayback READ followPlayback NOTIFY changed)
    Q_PROPERTY(bool showsFollowButton READ showsFollowButton NOTIFY changed)

public:
    explicit TranscriptView(QObject* parent = nullptr);
    ~TranscriptView() override;

    // The monotonic clock that keeps running while the computer sleeps,
    // which times the flash; the system's unless set.
    void setClock(Clock& clock) { m_clock = &clock; }

    // Inputs from the host.
    void setSegments(QList<TranscriptSegment> segments);
    void setPlayerModel(AudioPlayerModel* player);
    void setScrollTargetID(const std::optional<QString>& segmentID);
    void setOnScrollTargetConsumed(std::function<void()> consumed) { m_onScrollTargetConsumed = std::move(consumed); }

    StoreListModelBase* rows() { return &m_rows; }
    const TranscriptRowsModel& rowModel() const { return m_rows; }
    bool hasSegments() const { return !m_segments.isEmpty(); }
    QString searchQuery() const { return m_searchQuery; }
    // The matches of a query are found off the main thread, so that typing
    // stays smooth over a long transcript; they, the counter and the rows'
    // states follow once found, unless another query or other segments came
    // first. A blank query matches nothing at once.
    void setSearchQuery(const QString& query);
    // A query whose matches are still being found.
    bool searching() const { return m_searching; }
    bool showsSearchNavigation() const { return !m_searchQuery.isEmpty(); }
    QString counterText() const;
    bool canStepMatches() const { return !m_matches.isEmpty(); }
    bool followPlayback() const { return m_followPlayback; }
    bool showsFollowButton() const;

    int searchFocusIndex() const { return m_searchFocusIndex; }
    const QStringList& matches() const { return m_matches; }
    std::optional<QString> currentMatchID() const;
    const std::optional<QString>& activeSegmentID() const { return m_activeSegmentID; }
    const std::optional<QString>& flashedSegmentID() const { return m_flashedSegmentID; }
    bool contentOnScreen() const { return !m_list.isNull(); }

    Q_INVOKABLE void stepMatch(int step);
    Q_INVOKABLE void resumeFollowing();
    Q_INVOKABLE void playFromSegment(const QString& segmentID);
    // The list's content came on screen or left it.
    Q_INVOKABLE void contentAppeared(QQuickItem* list);
    Q_INVOKABLE void contentDisappeared();
    // A scroll-wheel turn over the list: the user takes over the scrolling.
    void wheelOverTranscript();

    // The segment playing at seconds: the last in list order whose start is
    // at or before it; none before the first start.
    static std::optional<QString> activeSegmentAt(const QList<TranscriptSegment>& segments, double seconds);
    // The occurrences as the list view's highlight takes them: start and
    // length of each, one after the other.
    static QList<int> highlightRanges(const TranscriptOccurrences& found);

Q_SIGNALS:
    void changed();
    // Centre this row, animated.
    void scrollRequested(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void jumpToCitation(const QString& segmentID);
    static QCoro::Task<void> endFlash(QPointer<TranscriptView> self, Clock* clock, QString segmentID);
    // What a query finds: the matching segments, and where it occurs in
    // each segment's text, in the segments' order.
    struct Found {
        QStringList matches;
        QList<TranscriptOccurrences> occurrences;
    };
    static Found find(const QList<TranscriptSegment>& segments, const QString& query);
    static QCoro::Task<void> findMatches(QPointer<TranscriptView> self, SerialWorker* worker,
                                         std::shared_ptr<std::atomic<std::uint64_t>> latest, std::uint64_t search,
                                         QList<TranscriptSegment> segments, QString query);
    void take(Found found);
    void playerTimeChanged();
    void updateActiveSegment();
    void scrollTo(const QString& segmentID);
    TranscriptRow rowAt(qsizetype index, const std::optional<QString>& currentMatch) const;
    void refreshRows();
    void refreshRows(std::initializer_list<std::optional<QString>> segmentIDs);
    void removeScrollWheelMonitor();
    bool playing() const { return m_player && m_player->isPlaying(); }

    Clock* m_clock;
    QList<TranscriptSegment> m_segments;
    // Each segment's row without its states, made when the segments change.
    QList<TranscriptRow> m_baseRows;
    // The first row of each segment id.
    QHash<QString, qsizetype> m_rowOf;
    TranscriptRowsModel m_rows;
    QPointer<AudioPlayerModel> m_player;
    QList<QMetaObject::Connection> m_playerConnections;
    std::optional<QString> m_scrollTargetID;
    std::function<void()> m_onScrollTargetConsumed;

    bool m_followPlayback = true;
    QString m_searchQuery;
    int m_searchFocusIndex = 0;
    QStringList m_matches;
    // Each segment's occurrences of the query, by index.
    QList<TranscriptOccurrences> m_occurrences;
    // Made with the first search; the last search asked for, which a search
    // still waiting or running compares itself against.
    std::unique_ptr<SerialWorker> m_searchWorker;
    std::shared_ptr<std::atomic<std::uint64_t>> m_latestSearch = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_searching = false;
    std::optional<QString> m_activeSegmentID;
    std::optional<QString> m_flashedSegmentID;
    QPointer<QQuickItem> m_list;
    QPointer<QObject> m_scrollWheelMonitor;
};

} // namespace orvane
