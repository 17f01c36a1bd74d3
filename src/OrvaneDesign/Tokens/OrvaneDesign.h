#pragma once

#include <QStringList>

namespace orvane {

// The module's typeface registration.
struct OrvaneDesign {
    // Makes the module's "Sora" font files available to this process. Runs
    // once: a second call returns at once, and a failed first attempt is not
    // repeated. A missing or unreadable file is skipped without a message.
    static void registerFonts();

    // The families of the files the registration added, and how many files
    // it added; nothing before it ran.
    static QStringList registeredFamilies();
    static int registeredFileCount();
};

} // namespace orvane
