#pragma once

#include <QString>

namespace orvane {

// What a list view shows for its load state.
struct ListLoadPresentation {
    enum class Kind {
        // The error layout with the message.
        error,
        // The rows.
        content,
        // The loading placeholder while the first load runs.
        skeleton,
        // The empty layout.
        empty,
    };

    Kind kind = Kind::skeleton;
    // Set only for error.
    QString message;

    static ListLoadPresentation error(QString message) { return {Kind::error, std::move(message)}; }
    static ListLoadPresentation content() { return {Kind::content, {}}; }
    static ListLoadPresentation skeleton() { return {Kind::skeleton, {}}; }
    static ListLoadPresentation empty() { return {Kind::empty, {}}; }

    friend bool operator==(const ListLoadPresentation&, const ListLoadPresentation&) = default;
};

} // namespace orvane
