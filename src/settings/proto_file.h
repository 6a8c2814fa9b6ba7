#pragma once
// Reading and writing one protobuf message in wire format as a whole file.

#include <memory>
#include <stdexcept>
#include <string>

class ProtoFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace proto_file_detail {

// The whole contents of the file; throws ProtoFileException when it is not a
// regular file that can be read (a FIFO or a device in its place is never
// waited on) or when it is empty.
std::string read_for_parsing(const std::string& path);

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
    const std::string data = proto_file_detail::read_for_parsing(path);
    if (!message->ParseFromString(data)) {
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
