/*
 * Runs one line of the simulator's text control protocol: the line is split into words, the first
 * word picks a handler, and the handler either calls the matching ControllerSimulator setter or
 * formats the simulator's state as lines of data. Every parsing helper and handler reports bad
 * input by throwing Error. run_command catches it and turns it into a single "error <reason>"
 * line; on success it appends "ok". Because of this shared convention, each handler checks its
 * words in order and stops at the first bad one.
 */
#include "sim_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Carries the text that run_command puts after "error ".
struct Error
{
    std::string reason;
};

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// Decimal only; it rejects empty text, trailing characters and values outside [min, max]. For
// example, "12x" stops at 'x' and is rejected, and "300" with max 255 fails the range check.
long number(const std::string& text, long min, long max)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < min || value > max) {
        throw Error{"bad number " + text};
    }
    return value;
}

// Reads two digits at a time, so "02018b" gives {0x02, 0x01, 0x8b}. Odd lengths are refused before
// any pair is read, and empty text gives no bytes.
Bytes from_hex(const std::string& text)
{
    if (text.size() % 2 != 0) {
        throw Error{"odd hex length"};
    }
    Bytes bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') {
            throw Error{"bad hex " + text};
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Turns a word that is not there into "missing argument" instead of an out-of-range access.
const std::string& word_at(const std::vector<std::string>& w, size_t i)
{
    if (i >= w.size()) {
        throw Error{"missing argument"};
    }
    return w[i];
}

// One byte written as two hexadecimal digits.
uint8_t code_of(const std::string& text)
{
    // "8b" gives 0x8b; "8b01" (two bytes) and "" (no byte) are both refused.
    const Bytes code = from_hex(text);
    if (code.size() != 1) {
        throw Error{"bad command " + text};
    }
    return code[0];
}

// The device named at w[i]: "image", or "cluster" and its address; moves i
// past it.
Target target_at(const std::vector<std::string>& w, size_t& i)
{
    const std::string& device = word_at(w, i);
    if (device == "image") {
        ++i;
        return Target::image_controller();
    }
    if (device == "cluster") {
        // A cluster takes two words and the image controller one. The address is only checked
        // against 1..255, not against the simulator's cluster count.
        const Target target = Target::cluster(static_cast<int>(number(word_at(w, i + 1), 1, 255)));
        i += 2;
        return target;
    }
    throw Error{"unknown device " + device};
}

// After the kind, the remaining words are name/value pairs in any order, and a repeated name
// overrides the earlier one. For "fault cluster 3 delay 500 times 2 command 8b" this gives cluster
// 3, delay_ms 500, times 2 and command 0x8b, while after stays 0.
std::string set_fault(ControllerSimulator& simulator, const std::vector<std::string>& w)
{
    size_t i = 1;
    const Target target = target_at(w, i);
    const std::string& kind = word_at(w, i++);
    static const struct
    {
        const char* name;
        Fault fault;
    } kinds[] = {{"none", Fault::none},
                 {"silent", Fault::silent},
                 {"badcrc", Fault::bad_crc},
                 {"wrongcmd", Fault::wrong_command},
                 {"wrongaddr", Fault::wrong_address},
                 {"short", Fault::short_reply},
                 {"split", Fault::split_reply},
                 {"delay", Fault::delay}};
    const auto* found =
        std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return kind == k.name; });
    if (found == std::end(kinds)) {
        throw Error{"unknown fault " + kind};
    }
    // Only the delay kind takes an extra positional word, capped at 60000 ms.
    int delay_ms = 0;
    if (found->fault == Fault::delay) {
        delay_ms = static_cast<int>(number(word_at(w, i++), 0, 60000));
    }
    int times = -1;
    uint8_t command = 0;
    int after = 0;
    // A name without a value fails in word_at(i + 1) as "missing argument".
    for (; i < w.size(); i += 2) {
        const std::string& value = word_at(w, i + 1);
        if (w[i] == "times") {
            times = static_cast<int>(number(value, 0, 1000000));
        } else if (w[i] == "command") {
            command = code_of(value);
        } else if (w[i] == "after") {
            after = static_cast<int>(number(value, 0, 1000000));
        } else {
            throw Error{"unexpected " + w[i]};
        }
    }
    simulator.set_fault(target, found->fault, delay_ms, times, command, after);
    return {};
}

std::string set_reply(ControllerSimulator& simulator, const std::vector<std::string>& w)
{
    size_t i = 1;
    const Target target = target_at(w, i);
    const uint8_t command = code_of(word_at(w, i++));
    const std::string& form = word_at(w, i++);
    if (form == "off") {
        simulator.clear_reply(target, command);
    } else if (form == "raw") {
        simulator.set_reply(target, command, from_hex(word_at(w, i++)));
    } else if (form == "data") {
        // The data word is optional: "reply image 8b data" sets a frame with no data bytes.
        const Bytes data = i < w.size() ? from_hex(w[i++]) : Bytes{};
        // The frame carries the target's own address, which is always 1 for the image controller.
        simulator.set_reply(target, command, encode_pkt(static_cast<uint8_t>(target.address), command, data));
    } else {
        throw Error{"unknown reply form " + form};
    }
    if (i != w.size()) {
        throw Error{"unexpected " + w[i]};
    }
    return {};
}

// Brightness and content are decimal 0..255, while status and params are hex with no length check
// here.
std::string set_image(ControllerSimulator& simulator, const std::vector<std::string>& w)
{
    const std::string& what = word_at(w, 1);
    const std::string& value = word_at(w, 2);
    if (what == "status") {
        simulator.set_image_status(from_hex(value));
    } else if (what == "brightness") {
        simulator.set_image_brightness(static_cast<uint8_t>(number(value, 0, 255)));
    } else if (what == "params") {
        simulator.set_light_params(from_hex(value));
    } else if (what == "content") {
        simulator.set_display_content(static_cast<uint8_t>(number(value, 0, 255)));
    } else {
        throw Error{"unknown image value " + what};
    }
    return {};
}

std::string set_cluster(ControllerSimulator& simulator, const std::vector<std::string>& w)
{
    const int address = static_cast<int>(number(word_at(w, 1), 1, 255));
    const std::string& what = word_at(w, 2);
    // The hex is parsed before the value name is checked, so bad hex is reported even when the
    // name is unknown.
    const Bytes value = from_hex(word_at(w, 3));
    if (what == "status") {
        simulator.set_cluster_status(address, value);
    } else if (what == "leds") {
        simulator.set_cluster_led_errors(address, value);
    } else {
        throw Error{"unknown cluster value " + what};
    }
    return {};
}

// One line per received frame, with the baud in decimal and the bytes in hex.
std::string list_frames(ControllerSimulator& simulator)
{
    std::string out;
    for (const auto& frame : simulator.frames()) {
        out += "frame " + std::to_string(frame.baud) + " " + to_hex(frame.bytes) + "\n";
    }
    return out;
}

std::string show_state(ControllerSimulator& simulator)
{
    return "content " + std::to_string(simulator.display_content()) + "\nparams " +
           to_hex(simulator.light_params()) + "\nlevels " + to_hex(simulator.image_levels()) +
           "\nbroadcast " + to_hex(simulator.broadcast_levels()) + "\n";
}

} // namespace

// Each byte becomes two lowercase digits; the three-character buffer holds both digits and
// snprintf's terminator.
std::string to_hex(const Bytes& bytes)
{
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// Data lines come before "ok". When an Error is thrown, any data gathered so far is dropped and
// only the error line is returned. "clear" produces nothing but "ok".
std::string run_command(ControllerSimulator& simulator, const std::string& line)
{
    const auto w = words(line);
    try {
        if (w.empty()) {
            throw Error{"empty command"};
        }
        std::string data;
        if (w[0] == "port") {
            data = "port " + simulator.port() + "\n";
        } else if (w[0] == "fault") {
            data = set_fault(simulator, w);
        } else if (w[0] == "reply") {
            data = set_reply(simulator, w);
        } else if (w[0] == "image") {
            data = set_image(simulator, w);
        } else if (w[0] == "cluster") {
            data = set_cluster(simulator, w);
        } else if (w[0] == "frames") {
            data = list_frames(simulator);
        } else if (w[0] == "clear") {
            simulator.clear_frames();
        } else if (w[0] == "state") {
            data = show_state(simulator);
        } else {
            throw Error{"unknown command " + w[0]};
        }
        return data + "ok\n";
    } catch (const Error& e) {
        return "error " + e.reason + "\n";
    }
}

} // namespace sim
