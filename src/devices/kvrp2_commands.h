#pragma once

#include <cstddef>
#include <cstdint>

// The commands of the controller link, shared by the device models and the
// controller simulator: who is spoken to at which speed, the command codes,
// and the data sizes of requests and replies.
namespace kvrp2 {

// The image controller answers at its address at 115200 baud; the cluster
// controllers at addresses 1..N at 38400 baud. Nobody answers the broadcast
// address.
constexpr unsigned image_baud = 115200;
constexpr unsigned cluster_baud = 38400;
constexpr uint8_t image_address = 1;
constexpr uint8_t broadcast_address = 0;

// A read is answered with its own command code; a write to the image
// controller with `accepted_command`.
constexpr uint8_t status_command = 0x8B;         // image controller and clusters
constexpr uint8_t led_errors_command = 0xCC;     // clusters
constexpr uint8_t set_brightness_command = 0xA1; // image controller; clusters by broadcast
constexpr uint8_t get_brightness_command = 0xA2; // image controller
constexpr uint8_t set_params_command = 0xD1;     // image controller
constexpr uint8_t get_params_command = 0xD2;     // image controller
constexpr uint8_t set_content_command = 0xD3;    // image controller
constexpr uint8_t get_content_command = 0xD4;    // image controller
constexpr uint8_t accepted_command = 0xF8;

// Data sizes. The image controller's status reply has exactly its size; the
// other replies have at least theirs.
constexpr size_t image_status_size = 22;
constexpr size_t cluster_status_size = 21;
constexpr size_t led_errors_size = 8;
// The light-sensor parameter block: the reply to a read and the data of a write.
constexpr size_t params_size = 7;
// A brightness write carries the level three times.
constexpr size_t levels_size = 3;
// The display content: the data of a write and the first byte of a read's reply.
constexpr size_t content_size = 1;

} // namespace kvrp2
