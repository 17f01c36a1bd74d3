#include "OrvaneClient/Templates/OrderedJSON.h"
#include "OrvaneClient/Templates/TemplateFieldOrder.h"

#include <cstddef>
#include <cstdint>

// Any bytes either read or fail with the reader's own error; nothing else
// may escape, and equality of a value with itself must hold (no NaN can be
// produced from the number alphabet).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const orvane::OrderedJSON::Value value = orvane::OrderedJSON::parse(bytes);
        if (!(value == value))
            __builtin_trap();
    } catch (const orvane::OrderedJSON::ParseError& error) {
        if (error.kind() == orvane::OrderedJSON::ParseError::Kind::unexpected && error.position() < 0)
            __builtin_trap();
    }
    orvane::TemplateFieldOrder::fieldOrder(bytes);
    return 0;
}
