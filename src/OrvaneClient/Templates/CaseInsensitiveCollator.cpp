#include "OrvaneClient/Templates/CaseInsensitiveCollator.h"

#include <unicode/ucol.h>

namespace orvane {

CaseInsensitiveCollator::CaseInsensitiveCollator(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // A locale ICU has no tailoring for falls back to the root order.
    std::unique_ptr<UCollator, Close> collator(ucol_open(locale.name().toLatin1().constData(), &status));
    if (U_FAILURE(status))
        return;
    // Secondary strength tells accents apart but not letter case; with
    // normalisation on, a precomposed and a decomposed "å" are one letter.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (U_SUCCESS(status))
        m_collator = std::move(collator);
}

CaseInsensitiveCollator::~CaseInsensitiveCollator() = default;

void CaseInsensitiveCollator::Close::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

int CaseInsensitiveCollator::compare(const QString& a, const QString& b) const
{
    if (!m_collator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    return ucol_strcoll(m_collator.get(), reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
                        reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()));
}

} // namespace orvane
