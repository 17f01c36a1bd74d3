#pragma once

#include <QLocale>
#include <QString>

#include <memory>

struct UCollator;

namespace orvane {

// Orders names the way the user's language sorts them, ignoring letter case
// but not accents ("Alfa" and "alfa" tie; in Norwegian "Ærlig", "Øye" and
// "Åse" come after "Z"). The collation data is ICU's, so it does not depend
// on which C library locales are installed.
class CaseInsensitiveCollator {
public:
    // QLocale() is the user's current locale.
    explicit CaseInsensitiveCollator(const QLocale& locale = QLocale());
    ~CaseInsensitiveCollator();
    CaseInsensitiveCollator(const CaseInsensitiveCollator&) = delete;
    CaseInsensitiveCollator& operator=(const CaseInsensitiveCollator&) = delete;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString& a, const QString& b) const;
    bool less(const QString& a, const QString& b) const { return compare(a, b) < 0; }

private:
    struct Close {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Close> m_collator;
};

} // namespace orvane
