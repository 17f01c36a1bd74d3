#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

namespace orvane {

// The failure of reading a wire value: which kind of problem, where in the
// document (a coding path such as "items[2].status") and a detail text.
// The REST client wraps it as its decoding error.
class WireDecodingError : public OrvaneError {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    WireDecodingError(Kind kind, QString codingPath, QString detail);

    Kind kind() const { return m_kind; }
    const QString& codingPath() const { return m_codingPath; }
    const QString& detail() const { return m_detail; }

    QString description() const override;

private:
    Kind m_kind;
    QString m_codingPath;
    QString m_detail;
};

} // namespace orvane
