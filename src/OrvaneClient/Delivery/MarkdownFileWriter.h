#pragma once

#include "OrvaneClient/Delivery/FileWriting.h"

namespace orvane {

class MarkdownFileWriter final : public FileWriting {
public:
    // Creates missing folders, then replaces the file atomically with the
    // text's UTF-8 bytes (no byte order mark).
    void write(const QString& text, const QString& filePath) const override;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString contentHash(const QString& text);
};

} // namespace orvane
