/*
 * Turns a text or a count into the string a view shows, without keeping state.
 */
#include "OrvaneDesign/Tokens/OrvaneFormat.h"

namespace orvane {

QString OrvaneFormat::eyebrow(const QString& text)
{
    return text.toUpper();
}

QString OrvaneFormat::chipCount(const QVariant& count)
{
    if (!count.isValid() || count.isNull())
        return QString();
    bool ok = false;
    const qlonglong value = count.toLongLong(&ok);
    // A text such as "abc" does not convert and gives an empty string.
    return ok ? QString::number(value) : QString();
}

} // namespace orvane
