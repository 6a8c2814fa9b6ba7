#pragma once
// Whether every text of a message is valid UTF-8. Protobuf text and JSON
// bodies and form fields can carry bytes that are not, and settings stored
// with them would be written to the settings file but refused when it is
// read back, so that every setting would fall back to its default.

#include <google/protobuf/message.h>

// True when every string field set in the message, its nested messages
// included, holds valid UTF-8.
bool strings_are_utf8(const google::protobuf::Message& message);
