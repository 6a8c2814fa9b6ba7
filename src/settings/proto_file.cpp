#include "settings/proto_file.h"

#include "settings/regular_file.h"
#include "tulvar/atomic_file.h"

#include <cerrno>

namespace proto_file_detail {

std::string read_for_parsing(const std::string& path)
{
    // Anything but a regular file counts as a file that cannot be opened.
    auto data = read_regular_file(path);
    if (!data) {
        throw ProtoFileException("failed to load proto message; file not found");
    }
    if (data->empty()) {
        throw ProtoFileException("failed to load proto message; corrupt file size");
    }
    return std::move(*data);
}

void throw_corrupt_file()
{
    throw ProtoFileException("failed to load proto message; corrupt file");
}

void throw_serialise_failed()
{
    throw ProtoFileException("failed to serialize proto message to file");
}

void write_serialised(const std::string& data, const std::string& path)
{
    if (tulvar::write_file_atomically(path, data, 0644)) {
        return;
    }
    // The file could be created but the data did not fit on the device or
    // the device failed while writing it.
    switch (errno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        throw_serialise_failed();
    default:
        throw ProtoFileException("failed to save proto message to file; file could not be opened");
    }
}

} // namespace proto_file_detail
