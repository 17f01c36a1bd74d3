#pragma once

#include <QString>

namespace orvane {

class AppViewModel;

// How many documents the notes list counts: the back-end's total of the
// query last answered.
//
// The model must outlive it. Main thread only.
class NotesListCount {
public:
    explicit NotesListCount(AppViewModel& model) : m_model(model) {}
    NotesListCount(const NotesListCount&) = delete;
    NotesListCount& operator=(const NotesListCount&) = delete;

    qint64 total() const { return m_total; }
    // The total of a page appended to the list.
    void setTotal(qint64 total) { m_total = total; }
    // The total after a full load of a query: with the needs-you filter on,
    // in whatever folder, it is also the model's needs-you count.
    void setLoadedTotal(qint64 total, bool needsYouOnly);

    // The list's subtitle, "N dokumenter": the rows shown until the list has
    // loaded, then the total; empty before anything is known.
    QString subtitle(bool hasLoaded, qsizetype shownRows) const { return subtitle(hasLoaded, shownRows, m_total); }
    static QString subtitle(bool hasLoaded, qsizetype shownRows, qint64 total);

private:
    AppViewModel& m_model;
    qint64 m_total = 0;
};

} // namespace orvane
