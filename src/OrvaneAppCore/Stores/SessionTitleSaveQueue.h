#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace orvane {

// Keeps the title saves of one edited session in order without a lock or a
// task of its own: at most one save is in flight, only the newest title typed
// meanwhile waits, a title the server already holds is never sent, and the
// answer of a save that no longer matters is ignored. The view that owns the
// title field holds it and performs the saves it asks for.
//
// Titles compare equal when they are canonically equivalent, so a letter typed
// precomposed or as base letter plus combining mark is the same title.
struct SessionTitleSaveQueue {
    // One save to perform.
    struct Submission {
        QString sessionID;
        QString title;
        qint64 generation = 0;

        friend bool operator==(const Submission& a, const Submission& b);
    };

    // The answer to the result of a save.
    struct Completion {
        enum class Kind {
            // Perform `next` now; it is already in flight.
            next,
            // The result belonged to a save no longer awaited; nothing changed.
            ignored,
            // Nothing more to save.
            settled,
        };
        Kind kind = Kind::settled;
        std::optional<Submission> submission;

        static Completion next(Submission submission) { return {Kind::next, std::move(submission)}; }
        static Completion ignored() { return {Kind::ignored, std::nullopt}; }
        static Completion settled() { return {Kind::settled, std::nullopt}; }

        friend bool operator==(const Completion&, const Completion&) = default;
    };

    SessionTitleSaveQueue(QString sessionID, QString persistedTitle);

    bool hasInFlightSave() const { return inFlight.has_value(); }

    // The user committed a title: the save to start now, if any.
    std::optional<Submission> request(const QString& title);
    Completion succeeded(const Submission& submission);
    // A failed save is not retried; the server keeps the title it had.
    Completion failed(const Submission& submission);
    // Points the queue at a session whose title is now known; the answers of
    // saves still running are ignored when they come.
    void reset(QString sessionID, QString persistedTitle);

    // The title the server is known to hold.
    QString persistedTitle;
    QString sessionID;
    // Grows by one with every reset.
    qint64 generation = 0;
    std::optional<Submission> inFlight;
    // Present only while a save is in flight.
    std::optional<QString> queuedTitle;

    friend bool operator==(const SessionTitleSaveQueue& a, const SessionTitleSaveQueue& b);

private:
    // Whether the submission is the save awaited now.
    bool awaits(const Submission& submission) const;
    // Ends the save in flight and starts the queued title unless the server
    // holds it already.
    Completion finish(const Submission& submission);
};

} // namespace orvane
