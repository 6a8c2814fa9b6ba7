#pragma once
// A request body read as the settings and backup routes read it, in the
// form a content type names. What parses must serialise and read back the
// same; the JSON form must also print and read back the same.

#include "round_trip.h"
#include "routes/request_body.h"
#include "service.pb.h"

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

// protobuf reports every text that does not parse on standard error; the
// harnesses read mostly such text, so its messages are dropped.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

template <typename Message> void read_message_body(const std::string& content_type, const std::string& bytes)
{
    const auto message = proto_as<Message>(content_type, std::make_shared<std::stringstream>(bytes));
    if (!message) {
        return;
    }
    const std::string wire = message->SerializeAsString();
    Message again;
    require_round_trip(again.ParseFromString(wire), "the serialised message does not parse", wire);
    require_round_trip(google::protobuf::util::MessageDifferencer::Equals(*message, again),
                       "the message reads back different", message->DebugString(), again.DebugString());
    if (content_type != "application/json") {
        return;
    }
    std::string json;
    require_round_trip(google::protobuf::util::MessageToJsonString(*message, &json).ok(),
                       "the message does not print as JSON", message->DebugString());
    const auto from_json = proto_as<Message>(content_type, std::make_shared<std::stringstream>(json));
    require_round_trip(from_json && google::protobuf::util::MessageDifferencer::Equals(*message, *from_json),
                       "the printed JSON reads back different", json);
}

// Both messages the routes take, from the same bytes.
inline int read_bodies(const std::string& content_type, const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    read_message_body<qm4420::Config>(content_type, bytes);
    read_message_body<qm4420::Backup>(content_type, bytes);
    return 0;
}
