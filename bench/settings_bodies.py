#!/usr/bin/env python3
"""Request bodies of a given size for the settings route (/qm4420/config)
and the backup route (/qm4420/backup), written to standard output.

    settings_bodies.py <shape> <route> <bytes> [document.xml] [settings.bin]

route is "config" (a qm4420.Config) or "backup" (a qm4420.Backup, whose
"xml" carries the document so that the record is whole). Shapes:

  number    JSON, "rev" a number 1.000...0 with a fraction of the rest
  key       JSON, one unquoted key of the rest's length
  integer   JSON, "rev" an integer 1000...0 of the rest's length
  token     text format, "rev" an integer token of the rest's length
  groups    wire format: the given settings with unknown fields added, each
            a chain of groups one level short of the deepest the wire
            format takes
  nested    wire format: the given settings with unknown length-delimited
            fields nested as deep as the text printer shows them as
            messages, the innermost holding many small fields

A body never exceeds the given bytes; the JSON and text bodies are exactly
that long.
"""
import json
import sys

from wire_format import delimited, tag, varint

# Unknown to qm4420.Config: the number its fields leave out.
UNKNOWN = 4
# Groups nest one level short of the deepest the wire-format parser takes:
# 100 in the settings, 99 in the settings inside a backup record.
GROUP_DEPTH = {"config": 99, "backup": 98}
# The text printer shows length-delimited fields as messages down to this
# depth.
NESTED_DEPTH = 10


def json_body(shape, route, size, document):
    head, tail = {
        "number": ('{"rev": 1.', "}"),
        "key": ("{", ": 1}"),
        "integer": ('{"rev": 1', "}"),
    }[shape]
    if route == "backup":
        head, tail = '{"config": ' + head, tail + ', "xml": ' + json.dumps(document) + "}"
    long_part = ("k" if shape == "key" else "0") * (size - len(head) - len(tail))
    return (head + long_part + tail).encode()


def token_body(route, size, document):
    if route == "config":
        head, tail = "rev: 1", ""
    else:
        head, tail = "config { rev: 1", " } xml: " + json.dumps(document)
    return (head + "0" * (size - len(head) - len(tail)) + tail).encode()


def group_chain(depth):
    return tag(UNKNOWN, 3) * depth + tag(UNKNOWN, 4) * depth


def unknown_fields(shape, route, room):
    """Unknown fields of at most room bytes."""
    if shape == "groups":
        chain = group_chain(GROUP_DEPTH[route])
        return chain * (room // len(chain))
    # Small fields innermost, wrapped in length-delimited fields level by
    # level; each wrapping takes a tag and a length of up to 4 bytes.
    small = tag(UNKNOWN, 0) + varint(0)
    inner = small * ((room - NESTED_DEPTH * 5) // len(small))
    for _ in range(NESTED_DEPTH):
        inner = delimited(UNKNOWN, inner)
    return inner


def wire_body(shape, route, size, document, settings):
    if route == "config":
        return settings + unknown_fields(shape, route, size - len(settings))
    xml = delimited(2, document.encode())
    # The settings' own tag and a length of up to 4 bytes.
    room = size - len(xml) - len(settings) - 5
    return delimited(1, settings + unknown_fields(shape, route, room)) + xml


def main():
    shape, route, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    document = open(sys.argv[4]).read() if len(sys.argv) > 4 else ""
    if shape in ("number", "key", "integer"):
        body = json_body(shape, route, size, document)
    elif shape == "token":
        body = token_body(route, size, document)
    else:
        settings = open(sys.argv[5], "rb").read()
        body = wire_body(shape, route, size, document, settings)
    assert len(body) <= size
    sys.stdout.buffer.write(body)


main()
