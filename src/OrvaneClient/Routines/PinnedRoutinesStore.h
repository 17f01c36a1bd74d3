#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Routines/Routine.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

class UserDefaults;

// The ids of the pinned routines of one environment and organisation, oldest
// pin first, under "<bundle id>.pinnedRoutines.<environment>.<organisation
// id>". Keeps no copy: every call reads the user defaults anew.
class PinnedRoutinesStore {
public:
    static constexpr int maxPinned = 3;

    PinnedRoutinesStore(UserDefaults& defaults, OrvaneEnvironment environment, const QString& organisationID);

    static QString key(OrvaneEnvironment environment, const QString& organisationID);
    const QString& key() const { return m_key; }

    // Empty when nothing is stored or the value is not a list of texts.
    QStringList pinnedIDs() const;
    // Stored as given; an empty list removes the key.
    void setPinnedIDs(const QStringList& ids);

    bool isPinned(const QString& routineID) const;
    bool canPinMore() const;
    // Appends the id unless it is pinned already or the limit is reached;
    // a refused pin changes nothing and says nothing.
    void pin(const QString& routineID);
    // Removes every entry of the id.
    void unpin(const QString& routineID);
    // Forgets the ids of routines that no longer exist, so that a routine
    // deleted elsewhere does not hold one of the three places. Call it only
    // with a routine list that has loaded: an empty list forgets every pin.
    void dropMissing(const QList<Routine>& routines);

private:
    UserDefaults* m_defaults;
    QString m_key;
};

} // namespace orvane
