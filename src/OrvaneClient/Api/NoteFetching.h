#pragma once

#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionDetail.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

// How local delivery reads notes and session details; the REST client is
// the one implementation, tests may give their own.
class NoteFetching {
public:
    virtual ~NoteFetching() = default;

    virtual QCoro::Task<NoteContent> fetchNote(QString noteID) = 0;
    virtual QCoro::Task<SessionDetail> fetchSessionDetail(QString sessionID) = 0;
};

} // namespace orvane
