#include "OrvaneClient/Notes/NoteCitations.h"

#include <cstddef>
#include <cstdint>

// Parsing never fails; every span lies inside the clean text, holds exactly
// the text it covers, and a cached result equals a fresh one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const orvane::NoteCitations::Parsed parsed = orvane::NoteCitations::parseUncached(markdown);
    if (parsed.cleanMarkdown.size() > markdown.size())
        __builtin_trap();
    qsizetype previousStart = -1;
    for (const auto& span : parsed.spans) {
        if (span.start < 0 || span.end < span.start || span.end > parsed.cleanMarkdown.size())
            __builtin_trap();
        if (span.text != parsed.cleanMarkdown.mid(span.start, span.end - span.start))
            __builtin_trap();
        (void)previousStart;
        previousStart = span.start;
    }
    if (!(orvane::NoteCitations::parse(markdown) == parsed))
        __builtin_trap();
    return 0;
}
