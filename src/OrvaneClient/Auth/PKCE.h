#pragma once

#include <QString>

namespace orvane {

// The one-time secret of one interactive sign-in (S256) and its state value.
struct PKCE {
    QString state;
    QString verifier;
    QString challenge;

    friend bool operator==(const PKCE&, const PKCE&) = default;

    static constexpr auto alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";

    static PKCE generate();
    // Each character drawn uniformly from the alphabet with a secure source.
    static QString randomString(int length);
    static QString challengeOf(const QString& verifier);
};

} // namespace orvane
