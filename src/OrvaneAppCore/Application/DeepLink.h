#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvane {

// What an "<scheme>://open/<section>" link asks for.
struct DeepLink {
    enum class Kind {
        // Another scheme or host: not a link of ours.
        dropped,
        settings,
        // One of the main window's sidebar sections.
        section,
        // Ours, but naming no section we know.
        unknown,
    };

    Kind kind = Kind::dropped;
    // The section's raw value; only for section.
    QString section;

    // The raw values of the main window's sections, in sidebar order.
    static const QStringList sections;

    // The section word is the first path component; it matches exactly.
    static DeepLink parse(const QUrl& url, const QString& scheme);
    // The sign-in's callback, which the waiting sign-in takes and which is
    // never logged: its query carries the authorization code.
    static bool isSignInCallback(const QUrl& url, const QString& scheme);

    friend bool operator==(const DeepLink&, const DeepLink&) = default;
};

} // namespace orvane
