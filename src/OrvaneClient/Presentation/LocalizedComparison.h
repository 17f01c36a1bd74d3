#pragma once

#include <QLocale>
#include <QString>

#include <memory>

struct UCollator;

namespace orvane {

// Compares texts the way a list sorted for the user's eyes compares them:
// ICU collation of the locale at secondary strength, so letter case is
// ignored while accents still count ("Alpha" equals "alpha", "Éclair"
// sorts among the E's). The C and POSIX locales use ICU's root order rather
// than code points. Use one instance from one thread.
class LocalizedComparison {
public:
    explicit LocalizedComparison(const QLocale& locale = QLocale());
    ~LocalizedComparison();
    LocalizedComparison(const LocalizedComparison&) = delete;
    LocalizedComparison& operator=(const LocalizedComparison&) = delete;

    // Negative, zero or positive as a orders before, with or after b.
    int compareCaseInsensitive(const QString& a, const QString& b) const;

private:
    struct Closer {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Closer> m_collator;
};

} // namespace orvane
