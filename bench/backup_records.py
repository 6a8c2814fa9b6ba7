#!/usr/bin/env python3
"""A backup record (qm4420.Backup) as the program serves it, with its document
grown, written to standard output in the record's own form.

    backup_records.py <form> <record> sensors <bytes>
    backup_records.py <form> <record> comments <count> <bytes each>

form is bin, txt or json, the form of the record file (GET
/qm4420/backup.bin, .txt or .json). With "sensors", small CAN temperature
sensors are added to the document's own list until the record is as long as
it can be within the bytes, and spaces after the root element make it exactly
that long. With "comments", the comments, of the given bytes each with their
markup, stand before the root element.
"""
import json
import re
import sys

from wire_format import delimited, read_varint

SENSOR = ('    <Sensor number="{}" xsi:type="CANTempSensorType">\n      <Address>100</Address>\n'
          '      <Face>0</Face>\n      <Bus>0</Bus>\n      <Offset>0.00</Offset>\n    </Sensor>\n')
# Numbers of the same width, so every sensor weighs the same in each form.
FIRST_NUMBER = 1000000


def text_escaped(document):
    out = []
    for byte in document.encode():
        char = chr(byte)
        if char in "\\\"'":
            out.append("\\" + char)
        elif char == "\n":
            out.append("\\n")
        elif char == "\t":
            out.append("\\t")
        elif char == "\r":
            out.append("\\r")
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return "".join(out)


def reader(form, record):
    """The record's document and a function that writes the record with
    another document in its place."""
    if form == "json":
        message = json.loads(record)

        def write(document):
            message["xml"] = document
            return json.dumps(message).encode()

        return message.get("xml", ""), write
    if form == "txt":
        text = record.decode()
        settings = "".join(line + "\n" for line in text.splitlines() if not line.startswith("xml: "))
        found = re.search(r'^xml: "(.*)"$', text, re.M)
        document = found.group(1).encode().decode("unicode_escape").encode("latin-1").decode() if found else ""
        return document, lambda document: (settings + 'xml: "' + text_escaped(document) + '"\n').encode()
    # Wire format: every top-level field but the document (2) kept as it is.
    kept, document, at = b"", "", 0
    while at < len(record):
        start = at
        key, at = read_varint(record, at)
        if key & 7 == 2:
            length, at = read_varint(record, at)
            at += length
        else:
            _, at = read_varint(record, at)
        if key == (2 << 3 | 2):
            document = record[at - length:at].decode()
        else:
            kept += record[start:at]
    return document, lambda document: kept + delimited(2, document.encode())


def exactly(write, document, size):
    """The record of the document followed by the spaces that make it `size`
    bytes (a wire record's length may take a byte more as it grows)."""
    spaces = size - len(write(document))
    while spaces >= 0:
        body = write(document + " " * spaces)
        if len(body) == size:
            return body
        spaces -= len(body) - size
    sys.exit("the document is already longer than %d bytes" % size)


def main():
    form, record_file, kind = sys.argv[1:4]
    document, write = reader(form, open(record_file, "rb").read())
    if kind == "sensors":
        size = int(sys.argv[4])
        at = document.index("  </Sensors>")

        def with_sensors(count):
            return document[:at] + "".join(SENSOR.format(FIRST_NUMBER + n) for n in range(count)) + document[at:]

        weight = len(write(with_sensors(1))) - len(write(document))
        count = (size - len(write(document))) // weight
        while len(write(with_sensors(count))) > size:
            count -= 1
        body = exactly(write, with_sensors(count), size)
    elif kind == "comments":
        count, each = int(sys.argv[4]), int(sys.argv[5])
        comment = "<!--" + "x" * (each - 8) + "-->\n"
        at = document.index("<Config")
        body = write(document[:at] + comment * count + document[at:])
    else:
        sys.exit("unknown kind " + kind)
    sys.stdout.buffer.write(body)


main()
