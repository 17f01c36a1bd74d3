#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

namespace orvane {

// A failure of the sound-server connection or of one of our streams, with
// libpulse's error code.
class SoundServerError : public OrvaneError {
public:
    enum class Kind { connect, stream };

    SoundServerError(Kind kind, int code, QString context = {});

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    QString description() const override;

private:
    Kind m_kind;
    int m_code;
    QString m_context;
};

} // namespace orvane
