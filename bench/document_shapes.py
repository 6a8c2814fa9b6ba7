#!/usr/bin/env python3
"""Writes a document of about a given size in one of the shapes whose cost
may grow faster than their size, or an ordinary one of the same size.

    document_shapes.py <seven_clusters.xml> <shape> <bytes> <configuration|dimming>

"configuration" gives a whole configuration document (the display of
<seven_clusters.xml> with the shape added), "dimming" the body of a dimming
PUT (a Dimming element). The result goes to stdout, well-formed and otherwise
a valid document of its kind. The shapes:
  ordinary:           sensors (configuration; as document_items.py adds
                      them) or brightness limiters (dimming), in full
  attributes_one:     many attributes on one element (ComputerName; Dimming)
  attributes_each:    5 000 attributes on each of many sensors (brightness
                      limiters)
  attribute_defaults: a document type declaration giving an element type many
                      attributes with defaults, and many such elements, empty
  namespaces:         nested elements, each declaring many prefixes, and many
                      elements inside them using the outermost prefix
  element_names:      many elements, each of a name of its own
  default_items:      many empty list items, which are stored with every
                      default written: image-controller outputs
                      (configuration) or brightness limiters (dimming)
  declared_utf16:     attributes_one in UTF-16LE behind an XML declaration in
                      ASCII that names it, the UTF-16 text starting an odd
                      number of bytes in
  declared_utf7, declared_iso2022jp, declared_utf32_mark,
  declared_unicode_mark:
                      attributes_one behind an XML declaration in ASCII
                      that names an encoding whose decoder carries a state
                      past the first line libxml2 decodes: the whole rest
                      in one UTF-7 base64 run; an ISO-2022-JP comment first,
                      a run of two-byte characters ending in the pair "<?";
                      "UTF-32" or "UNICODE" followed by a big-endian
                      byte-order mark
  long_value:         an attribute value opening with a character that is
                      not ASCII, as long as the room allows (libxml2 reads
                      10 000 000 bytes of one), holding processing
                      instructions in the room it leaves past that
  split_text:         a description of two halves of text around a reference
                      (libxml2 builds texts of 10 000 000 bytes)
"""
import os
import subprocess
import sys

base_path, shape, size, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
if kind not in ("configuration", "dimming"):
    sys.exit("no kind " + kind)
configuration = kind == "configuration"

if configuration:
    base = open(base_path).read()
else:
    base = ('<Dimming><Mode>auto</Mode><MinLevel>20.0</MinLevel><MaxLevel>80.0</MaxLevel>'
            '<BrightnessLimiters></BrightnessLimiters></Dimming>\n')
room = size - len(base)


def repeated(item, space=None):
    """Items item(0), item(1), ... as many as fit in the space (the room by
    default), at least one."""
    space, items, used = room if space is None else space, [], 0
    while not items or used + len(item(len(items))) <= space:
        items.append(item(len(items)))
        used += len(items[-1])
    return "".join(items)


def attributes(count, name="a"):
    return "".join(' {}{}="x"'.format(name, n) for n in range(count))


def insert(text, at, added):
    at = text.index(at)
    return text[:at] + added + text[at:]


# Where list items and elements the documents do not know go: the root's
# sensor list, or the dimming element's brightness limiters; any element the
# program does not read goes before the end of the root.
items_at = "  </Sensors>" if configuration else "</BrightnessLimiters>"
unknown_at = "</Config>" if configuration else "</Dimming>"

if shape == "ordinary":
    if configuration:
        # About 100 bytes a sensor.
        items = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "document_items.py"),
                                base_path, "sensors", str(max(1, room // 100))],
                               check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
        sys.stdout.write(items)
        sys.exit(0)
    limiter = ('<BrightnessLimiter><Name>Limiter {}</Name><MaxBrightness>80</MaxBrightness>'
               '<MinBrightness>10</MinBrightness><Mode>Manual</Mode><LimiterTime>06:30:00</LimiterTime>'
               '</BrightnessLimiter>\n').format
    text = insert(base, items_at, repeated(limiter))
elif shape == "attributes_one":
    element = "<ComputerName" if configuration else "<Dimming"
    text = base.replace(element, element + repeated(' a{}="x"'.format), 1)
elif shape == "attributes_each":
    each = attributes(5000)
    if configuration:
        item = '<Sensor number="{}" xsi:type="CANTempSensorType"' + each + '><Address>100</Address></Sensor>\n'
    else:
        item = '<BrightnessLimiter' + each + '><Name>Limiter {}</Name></BrightnessLimiter>\n'
    text = insert(base, items_at, repeated(item.format))
elif shape == "attribute_defaults":
    # Defaults and empty elements, the bytes shared half and half.
    root = "Config" if configuration else "Dimming"
    declaration = '<!DOCTYPE {} [<!ATTLIST e{}>]>\n'.format(root, repeated(' d{} CDATA "x"'.format, room // 2))
    elements = "<e/>\n" * max(1, (room - len(declaration)) // 5)
    text = insert(base, unknown_at, elements)
    if configuration:
        at = text.index("?>") + 3
        text = text[:at] + declaration + text[at:]
    else:
        text = declaration + text
elif shape == "namespaces":
    # Elements 200 deep (libxml2 takes 256 levels), each declaring prefixes,
    # half the bytes; then elements using the root's prefix.
    depth = 200
    declaration = ' xmlns:p{}="urn:x"'
    per_level = max(1, room // 2 // depth // len(declaration.format(10 ** 6)))
    opening = "".join("<n{}{}>".format(level, "".join(declaration.format(level * per_level + p)
                                                      for p in range(per_level)))
                      for level in range(depth))
    closing = "".join("</n{}>".format(level) for level in reversed(range(depth)))
    if configuration:
        prefix = "Config"
    else:
        prefix = "Dimming"
        base = base.replace("<Dimming>", '<Dimming xmlns:Dimming="urn:dimming">', 1)
    used = "<{}:u/>\n".format(prefix)
    count = max(1, (room - len(opening) - len(closing)) // len(used))
    text = insert(base, unknown_at, opening + used * count + closing)
elif shape == "element_names":
    text = insert(base, unknown_at, repeated("<n{0}></n{0}>\n".format))
elif shape == "default_items":
    if configuration:
        item = '<Output number="{}" xsi:type="ImageControllerType"/>\n'.format
        items = repeated(lambda n: item(n + 1))
        text = insert(base, "  </Outputs>", items)
    else:
        text = insert(base, items_at, "<BrightnessLimiter/>\n" * max(1, room // len("<BrightnessLimiter/>\n")))
elif shape == "declared_utf16":
    element = "<ComputerName" if configuration else "<Dimming"
    room = (size - len(base)) // 2
    body = base[base.index("?>"):] if configuration else "?>" + base
    body = body.replace(element, element + repeated(' a{}="x"'.format), 1)
    head = '<?xml version="1.0" encoding="UTF-16LE"'
    sys.stdout.buffer.write(head.encode("ascii") + body.encode("utf-16-le"))
    sys.exit(0)
elif shape in ("declared_utf7", "declared_iso2022jp", "declared_utf32_mark", "declared_unicode_mark"):
    import base64
    if not configuration:
        sys.exit("no shape " + shape + " for a dimming body")
    encoding, bytes_a_character = {"declared_utf7": ("UTF-7", 8 / 3), "declared_iso2022jp": ("ISO-2022-JP", 1),
                                   "declared_utf32_mark": ("UTF-32", 4),
                                   "declared_unicode_mark": ("UNICODE", 2)}[shape]
    head = '<?xml version="1.0" encoding="{}"'.format(encoding).encode("ascii")
    room = int((size - len(head)) / bytes_a_character) - len(base)
    body = base[base.index("?>"):].replace("<ComputerName", "<ComputerName" + repeated(' a{}="x"'.format), 1)
    if shape == "declared_utf7":
        # From the root's start tag to the end of the attributes' tag, in
        # one run; base64 of this text holds no "+" or "/", so a decoder
        # started afresh inside the run reads letters to its end.
        # A ">" gives a "+" or "/" at some offsets: blanks before it, which
        # markup takes there, move it to one that gives neither.
        end = body.index(">", body.index("<ComputerName")) + 1

        def base64_of(text, whole_groups=False):
            data = text.encode("utf-16-be")
            data = data[:len(data) // 3 * 3] if whole_groups else data
            return base64.b64encode(data).decode("ascii").rstrip("=")

        text = ""
        for part in body[2:end - 1].split(">"):
            text = next(t for t in (text + part + " " * blanks + ">" for blanks in range(3))
                        if not set(base64_of(t, True)) & set("+/"))
        run = base64_of(text)
        if set(run) & set("+/"):
            sys.exit("a base64 run holding + or /")
        out = head + b"?>+" + run.encode("ascii") + b"-" + body[end:].encode("ascii")
    elif shape == "declared_iso2022jp":
        # Character data from within the first line on: the root's
        # namespaces with short names, which the program reads as any, and
        # a description of two-byte characters (0x30 0x21 in JIS X 0208)
        # ending in the one of 0x3C 0x3F.
        root_end = body.index(">", body.index("<Config")) + 1
        body = (body[:body.index("<Config")] + '<Config xmlns="urn:v" xmlns:Config="urn:v" xmlns:xsi="urn:x">' +
                body[root_end:])
        at = body.index("<Description>") + len("<Description>")
        end = body.index("</Description>")
        run = b"\x1b$B" + b"0!" * 200 + b"<?" + b"\x1b(B"
        out = head + body[:at].encode("ascii") + run + body[end:].encode("ascii")
    elif shape == "declared_utf32_mark":
        out = head + b"\0\0\xfe\xff" + body.encode("utf-32-be")
    else:
        out = head + b"\xfe\xff" + body.encode("utf-16-be")
    sys.stdout.buffer.write(out)
    sys.exit(0)
elif shape == "long_value":
    # libxml2 gives up on a value once it has read one byte past its
    # longest text (the character takes two): the instructions start there.
    value = '<x a="\u00e9' + "v" * max(1, min(room - 100, 10000000 - 1))
    text = value + repeated("<?t{}?>\n".format, room - len(value) - 10) + '"/>\n'
    text = insert(base, unknown_at, text)
elif shape == "split_text":
    half = max(1, (room - 40) // 2)
    element = "<Description>" if configuration else "<Dimming>"
    if not configuration:
        sys.exit("no shape " + shape + " for a dimming body")
    at = base.index(element) + len(element)
    end = base.index("</Description>")
    text = base[:at] + "d" * half + "&amp;" + "d" * half + base[end:]
else:
    sys.exit("no shape " + shape)
sys.stdout.buffer.write(text.encode("utf-8"))
