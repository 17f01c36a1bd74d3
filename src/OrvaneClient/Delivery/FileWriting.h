#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

namespace orvane {

// How delivery puts a note's text on disk; a test can record writes instead.
class FileWriting {
public:
    // Raised when the folder cannot be made or the bytes cannot be written.
    class Error : public OrvaneError {
    public:
        explicit Error(QString description) : m_description(std::move(description)) {}
        QString description() const override { return m_description; }

    private:
        QString m_description;
    };

    virtual ~FileWriting() = default;
    // filePath is absolute; throws FileWriting::Error.
    virtual void write(const QString& text, const QString& filePath) const = 0;
};

} // namespace orvane
