#pragma once

#include "OrvaneClient/Presentation/SessionScope.h"

#include <QString>

namespace orvane {

class AppViewModel;
class NotesListFilter;

// How many documents the notes list counts: the back-end's total of the
// query last answered. The whole list's total is also the sidebar's count,
// kept in the application model, so that the two never disagree.
//
// The model and the filter must outlive it. Main thread only.
class NotesListCount {
public:
    NotesListCount(AppViewModel& model, const NotesListFilter& filter) : m_model(model), m_filter(filter) {}
    NotesListCount(const NotesListCount&) = delete;
    NotesListCount& operator=(const NotesListCount&) = delete;

    qint64 total() const { return m_total; }
    // The total of the query `scope` answered.
    void setTotal(qint64 total, const SessionScope& scope);

    // The list's subtitle, "N dokumenter"; empty before anything is known.
    QString subtitle(bool hasLoaded, qsizetype shownRows) const;

private:
    AppViewModel& m_model;
    const NotesListFilter& m_filter;
    qint64 m_total = 0;
};

} // namespace orvane
