#pragma once
// The reply format a request asks for, by its "Accept" header or by the
// extension of its last path segment.

#include "routes/http_context.h"

#include <memory>
#include <string>

enum class format_type : int
{
    none = 0,
    html = 1,
    txt = 2,
    bin = 3,
    json = 4,
};

// "Accept" decides first (exact types, or "application/json" anywhere);
// otherwise the resource's text after its last "." (the whole resource when
// it has none); a resource beginning with "." and anything else give none.
format_type get_format(const std::shared_ptr<Dictionary>& headers, const std::string& resource);

// The number the resource begins with, or 0.
int get_resource_number(const std::string& resource);

// The format of a GET on a message route, from the context's headers and
// the last path segment; answers 400 and gives false when the path does
// not parse or has fewer than two segments.
bool request_format(mg_connection* connection, IHttpContext& context, format_type& format);

// Writes the message in the text, binary ("<name>.pb.bin") or JSON form;
// false, with nothing written, for another format.
bool write_message_reply(IHttpContext& context, format_type format,
                         const std::shared_ptr<const google::protobuf::Message>& message,
                         const std::string& name);
