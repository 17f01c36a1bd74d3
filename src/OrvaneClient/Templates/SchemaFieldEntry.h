#pragma once

#include "OrvaneClient/Templates/SchemaField.h"

#include <QString>

namespace orvane {

// One field of a schema with its key in the "input_schema" object.
struct SchemaFieldEntry {
    QString key;
    SchemaField field;

    friend bool operator==(const SchemaFieldEntry&, const SchemaFieldEntry&) = default;
};

} // namespace orvane
