#pragma once
// How deep the fields a message does not know nest, as the protobuf text
// printer shows them.

#include <google/protobuf/unknown_field_set.h>

// Whether the fields nest in no more than `levels` levels of messages: a
// group is one level, and so is a field of bytes that reads as a message,
// which the text printer shows as one. The printer indents every level, so
// each level adds to every line inside it.
bool unknown_fields_nest_within(const google::protobuf::UnknownFieldSet& fields, int levels);
