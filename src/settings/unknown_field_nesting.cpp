#include "settings/unknown_field_nesting.h"

#include <string>

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

bool unknown_fields_nest_within(const UnknownFieldSet& fields, int levels)
{
    // A field of bytes is read as a message at each level it is found at, so
    // each byte is read once per level above it: at most `levels` + 1 times.
    for (int i = 0; i < fields.field_count(); ++i) {
        const UnknownField& field = fields.field(i);
        if (field.type() == UnknownField::TYPE_GROUP) {
            if (levels == 0 || !unknown_fields_nest_within(field.group(), levels - 1)) {
                return false;
            }
            continue;
        }
        if (field.type() != UnknownField::TYPE_LENGTH_DELIMITED || field.length_delimited().empty()) {
            continue;
        }
        // The printer shows empty bytes, and bytes that do not read as a
        // message, as a string.
        UnknownFieldSet embedded;
        if (embedded.ParseFromString(field.length_delimited()) &&
            (levels == 0 || !unknown_fields_nest_within(embedded, levels - 1))) {
            return false;
        }
    }
    return true;
}
