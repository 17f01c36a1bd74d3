/*
 * Pairs a libpulse error code with the step that failed and builds the readable message only when
 * it is asked for.
 */
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

#include <pulse/error.h>

namespace orvane {

SoundServerError::SoundServerError(Kind kind, int code, QString context)
    : m_kind(kind),
      m_code(code),
      m_context(std::move(context))
{
}

QString SoundServerError::description() const
{
    const QString reason = QString::fromUtf8(pa_strerror(m_code));
    const QString what = m_kind == Kind::connect ? QStringLiteral("sound server connection failed: ")
                                                 : QStringLiteral("sound server stream failed: ");
    // A connect failure with context "subscribe" reads "sound server connection failed: subscribe:
    // " and then libpulse's reason.
    return m_context.isEmpty() ? what + reason : what + m_context + QStringLiteral(": ") + reason;
}

} // namespace orvane
