#pragma once
// Reading and writing one protobuf message in wire format as a whole file.

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

class ProtoFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace proto_file_detail {

// Opens the file for reading; throws ProtoFileException when it cannot be
// opened or is empty. The stream stands at the start of the file.
std::ifstream open_for_parsing(const std::string& path);

[[noreturn]] void throw_corrupt_file();

// Writes the serialised message over the file at path without ever leaving
// a partly written file; throws ProtoFileException on failure, the old file
// then stays as it was.
void write_serialised(const std::string& data, const std::string& path);

[[noreturn]] void throw_serialise_failed();

} // namespace proto_file_detail

// The message of type T read from the file at path, never null.
template <typename T> std::shared_ptr<T> load_as(const std::string& path)
{
    auto message = std::make_shared<T>();
    std::ifstream file = proto_file_detail::open_for_parsing(path);
    if (!message->ParseFromIstream(&file)) {
        proto_file_detail::throw_corrupt_file();
    }
    return message;
}

// Writes the message to the file at path (mode 0644).
template <typename T> void save_as(const std::shared_ptr<T>& message, const std::string& path)
{
    std::string data;
    if (!message->SerializeToString(&data)) {
        proto_file_detail::throw_serialise_failed();
    }
    proto_file_detail::write_serialised(data, path);
}
