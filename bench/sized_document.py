#!/usr/bin/env python3
"""Writes a configuration document grown to a size by one kind of item.

    sized_document.py <document.xml> <kind> <bytes>

The document is read, items of the kind added (numbered from 1000, after the
items of that list) until one more would make it larger than the bytes, and
the result written to stdout. The kinds:
  sensors:        temperature sensors written as the program stores them, an
                  ordinary document whose stored form is its text
  empty_outputs:  outputs of the image controller's type with no content,
                  stored with every default written out
"""
import sys

text, kind, size = open(sys.argv[1]).read(), sys.argv[2], int(sys.argv[3])
kinds = {
    "sensors": ("  </Sensors>",
                '    <Sensor number="{}" xsi:type="CANTempSensorType">\n      <Address>100</Address>\n'
                '      <Face>0</Face>\n      <Bus>0</Bus>\n      <Offset>0.00</Offset>\n    </Sensor>\n'),
    "empty_outputs": ("  </Outputs>", '    <Output number="{}" xsi:type="ImageControllerType"/>\n'),
}
if kind not in kinds:
    sys.exit("no kind " + kind)
at_text, item = kinds[kind]
at = text.index(at_text)
items, total, number = [], len(text.encode()), 1000
while True:
    added = item.format(number)
    if total + len(added) > size:
        break
    items.append(added)
    total += len(added)
    number += 1
sys.stdout.write(text[:at] + "".join(items) + text[at:])
