#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

namespace orvane {

// A second recording operation was asked for while one runs.
class RecordingOperationBusy : public OrvaneError {
public:
    explicit RecordingOperationBusy(QString inFlight) : m_inFlight(std::move(inFlight)) {}

    const QString& inFlight() const { return m_inFlight; }
    // The type has no text of its own; callers log this generic one.
    QString description() const override;

    friend bool operator==(const RecordingOperationBusy& a, const RecordingOperationBusy& b)
    {
        return a.m_inFlight == b.m_inFlight;
    }

private:
    QString m_inFlight;
};

} // namespace orvane
