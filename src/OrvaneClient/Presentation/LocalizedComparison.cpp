#include "OrvaneClient/Presentation/LocalizedComparison.h"

#include <unicode/ucol.h>

namespace orvane {

void LocalizedComparison::Closer::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

LocalizedComparison::LocalizedComparison(const QLocale& locale)
{
    const QString name = locale.language() == QLocale::C ? QStringLiteral("root") : locale.name();
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status)) {
        // ICU falls back to root for a locale it lacks; a hard failure
        // leaves no collator, and the comparison falls back to Qt's own.
        m_collator.reset();
        return;
    }
    ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
}

LocalizedComparison::~LocalizedComparison() = default;

int LocalizedComparison::compareCaseInsensitive(const QString& a, const QString& b) const
{
    if (!m_collator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    return ucol_strcoll(m_collator.get(), reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
}

} // namespace orvane
