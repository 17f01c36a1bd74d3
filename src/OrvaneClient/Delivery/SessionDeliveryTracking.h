#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace orvane {

// What the notes store tells local delivery about sessions whose notes the
// back-end will write, or no longer will. The sync coordinator is the one
// implementation in the application. Main thread only.
class SessionDeliveryTracking {
public:
    virtual ~SessionDeliveryTracking() = default;

    // A later name wins for an id already known.
    virtual void mergeTemplateNames(const QMap<QString, QString>& names) = 0;
    // Starts or updates local delivery of the session; an absent title or
    // folder keeps the one known.
    virtual void track(const QString& sessionID, const std::optional<QString>& title, const QDateTime& date, int expectedNotes,
                       const std::optional<QString>& folderID) = 0;
    // Forgets the session's delivery state.
    virtual void untrack(const QString& sessionID) = 0;

protected:
    SessionDeliveryTracking() = default;
    SessionDeliveryTracking(const SessionDeliveryTracking&) = default;
    SessionDeliveryTracking& operator=(const SessionDeliveryTracking&) = default;
};

} // namespace orvane
