#pragma once

#include "controller_simulator.h"

#include <string>

namespace sim {

// Runs one line of the simulator's text control protocol and returns its
// answer: zero or more lines of data, then "ok" or "error <reason>", each
// ending with a line feed. Byte strings are written as contiguous hexadecimal
// ("02018b").
//
//   port                               -> "port <device path>"
//   fault image <kind> [command <hex>] [times <n>] [after <n>]
//   fault cluster <address> <kind> [command <hex>] [times <n>] [after <n>]
//       kinds: none silent badcrc wrongcmd wrongaddr short split "delay <ms>"; with a
//       command, only requests that carry it misbehave; with after, the first <n> of
//       those requests are still answered as usual
//   reply <device> <command> data [<hex>] | reply <device> <command> raw <hex>
//   reply <device> <command> off
//       device: "image" or "cluster <address>". Requests of <command> (one byte in
//       hexadecimal) are answered, in place of the device's own answer, with a frame of
//       the device's address, the command and these data bytes (data), or with exactly
//       these bytes (raw); off goes back to the device's own answer. Faults still apply.
//   image status <hex> | image brightness <n> | image params <hex> | image content <n>
//   cluster <address> status <hex> | cluster <address> leds <hex>
//   frames                             -> "frame <baud> <hex>" per frame received
//   clear                              (forgets the frames received)
//   state                              -> "content <n>", "params <hex>", "levels <hex>",
//                                         "broadcast <hex>"
std::string run_command(ControllerSimulator& simulator, const std::string& line);

std::string to_hex(const Bytes& bytes);

} // namespace sim
