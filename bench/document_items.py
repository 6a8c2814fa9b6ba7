#!/usr/bin/env python3
"""Writes a configuration document with one long list of items added.

    document_items.py <document.xml> <kind> <count>

The document is read, the items added and the result written to stdout. The
kinds:
  sensors:        sensors added to the root's sensor list
  fan_speeds:     the fan speeds of one CANIOandFanRpmDeviceType sensor
  board_inputs:   the inputs of a KeldarControlBoardType display interface,
                  in an output behind the document's first
  board_outputs:  the outputs of such a board
"""
import sys

text, kind, count = open(sys.argv[1]).read(), sys.argv[2], int(sys.argv[3])


def board(points, point, point_type):
    item = '<{0} xsi:type="{1}"><Index>{{}}</Index></{0}>\n'.format(point, point_type)
    return ('<Output number="1" xsi:type="Vessix6Type"><DisplayInterfaces>'
            '<DisplayInterface number="0" xsi:type="KeldarControlBoardType"><{0}>\n'.format(points)
            + "".join(item.format(n + 1) for n in range(count))
            + '</{0}></DisplayInterface></DisplayInterfaces></Output>\n'.format(points))


if kind == "sensors":
    sensor = '<Sensor number="{}" xsi:type="CANTempSensorType"><Address>100</Address><Face>0</Face></Sensor>\n'
    at, added = "  </Sensors>", "".join(sensor.format(1000 + n) for n in range(count))
elif kind == "fan_speeds":
    fan = '<FanRpm number="0"><Index>{}</Index></FanRpm>\n'
    at, added = "  </Sensors>", ('<Sensor number="1000" xsi:type="CANIOandFanRpmDeviceType"><Address>100</Address>'
                                 '<FanRpms>\n' + "".join(fan.format(n + 1) for n in range(count))
                                 + '</FanRpms></Sensor>\n')
elif kind == "board_inputs":
    at, added = "  </Outputs>", board("Inputs", "Input", "GeneralPurposeInputType")
elif kind == "board_outputs":
    at, added = "  </Outputs>", board("Outputs", "Output", "GeneralPurposeOutputType")
else:
    sys.exit("no kind " + kind)
at = text.index(at)
sys.stdout.write(text[:at] + added + text[at:])
