#pragma once

#include "devices/kvrp2.h"
#include "pty_pair.h"
#include "qm_test/hang_guard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// How a device misbehaves when it is asked.
enum class Fault
{
    none,
    silent,        // no reply, and the request is not acted on
    bad_crc,       // last CRC byte flipped
    wrong_command, // reply carries the next command code
    wrong_address, // reply carries the next address
    short_reply,   // one data byte less (one frame byte less when there is no data)
    split_reply,   // first half at once, the rest 200 ms after the port has read it
    delay,         // whole reply after a delay
};

// A device on the line: the image controller (address 1, spoken to at 115200
// baud) or a cluster controller (address 1..N, spoken to at 38400 baud).
struct Target
{
    bool image = true;
    int address = 1;

    static Target image_controller() { return {true, 1}; }
    static Target cluster(int address) { return {false, address}; }
    bool operator<(const Target& other) const
    {
        return image != other.image ? image : address < other.address;
    }
};

struct ReceivedFrame
{
    Bytes bytes;
    unsigned baud = 0; // the line speed the port was set to when the frame came in
};

// The image controller and the cluster controllers of a display, answering on
// a pseudo-terminal. Tests and the simulator program drive it; every call is
// safe from any thread.
class ControllerSimulator
{
public:
    explicit ControllerSimulator(int clusters);
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator&) = delete;
    ControllerSimulator& operator=(const ControllerSimulator&) = delete;

    bool ok() const { return pty_.ok() && thread_.joinable(); }
    std::string error() const { return pty_.error(); }
    // The device path that the controller link opens.
    const std::string& port() const { return pty_.slave_path(); }
    int clusters() const { return clusters_; }

    // Image controller: the 22 data bytes of its status reply, the level of its
    // brightness reply, its 7-byte light-sensor parameter block and its display
    // content code.
    void set_image_status(const Bytes& data);
    void set_image_brightness(uint8_t level);
    void set_light_params(const Bytes& block);
    void set_display_content(uint8_t code);
    Bytes light_params() const;
    uint8_t display_content() const;
    // The data of the last brightness write to the image controller.
    Bytes image_levels() const;

    // Cluster controllers: the data of the status and LED error replies.
    void set_cluster_status(int address, const Bytes& data);
    void set_cluster_led_errors(int address, const Bytes& data);
    // The data of the last brightness broadcast that came at the clusters'
    // line speed.
    Bytes broadcast_levels() const;

    // Answers every request of `command` to the device with exactly `reply`
    // (none when empty) in place of its own answer, which is then not given:
    // a write is not acted on. Faults still apply; those that alter a frame
    // leave bytes that are not one frame as they are (a short reply loses
    // its last byte).
    void set_reply(Target target, uint8_t command, const Bytes& reply);
    // Back to the device's own answer to `command`.
    void clear_reply(Target target, uint8_t command);

    // Makes the device misbehave for the next `times` requests (-1: until
    // changed) that carry `command` (0: any command), once `after` such
    // requests have been answered as usual. `delay_ms` is the delay of
    // Fault::delay.
    void set_fault(Target target, Fault fault, int delay_ms = 0, int times = -1, uint8_t command = 0,
                   int after = 0);

    // The bytes the simulator wrote that wait unread at the port: a reply that
    // came after its exchange ended lies there until the next open of the
    // port discards it.
    size_t unread_bytes() const { return pty_.slave_unread(); }
    // Waits until at least `count` such bytes wait at the port; false when
    // they did not within `timeout` (by default, when the wait is taken to
    // hang).
    bool wait_for_unread_bytes(size_t count, std::chrono::milliseconds timeout = qm_test::kHangGuard) const;

    // The frames received, and clearing them, take in every byte written to
    // the line before the call first: a request whose exchange has ended may
    // wait unread at the port, or in the simulator's hands, a while longer
    // on a loaded machine.
    std::vector<ReceivedFrame> frames() const;
    void clear_frames();
    // Waits until at least `count` frames have come in; false when they did
    // not within `timeout` (by default, when the wait is taken to hang).
    bool wait_for_frames(size_t count, std::chrono::milliseconds timeout = qm_test::kHangGuard) const;

    static Bytes default_image_status();
    static Bytes default_light_params();
    static Bytes default_cluster_status();
    static Bytes default_led_errors(int address);

private:
    struct FaultState
    {
        Fault fault = Fault::none;
        int delay_ms = 0;
        int remaining = 0;
        uint8_t command = 0;
        int spared = 0; // matching requests still answered before the fault
    };
    struct ClusterState
    {
        Bytes status;
        Bytes led_errors;
    };
    struct Output
    {
        std::chrono::steady_clock::time_point due;
        Bytes bytes;
        // Held until the port has read what was written before it; its
        // pause then counts from there.
        bool after_read = false;
    };

    // Guarded access to the device state.
    template <class T> void store(T& member, const T& value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        member = value;
    }
    template <class T> T load(const T& member) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return member;
    }

    void run();
    // Waits until the simulator thread has handled every byte that waits at
    // the port.
    void settle() const;
    void take_input(const uint8_t* bytes, size_t count);
    void extract_frames();
    void handle_frame(const Bytes& frame, const kvrp2_pkt& pkt);
    // The reply of the addressed device, empty for none; called with mutex_ held.
    Bytes answer(const Target& target, uint8_t command, const Bytes& data);
    void schedule(Bytes reply, Fault fault, int delay_ms);
    void flush_due_output();
    int next_poll_timeout_ms() const;

    morsk::testing::PtyPair pty_;
    const int clusters_;

    mutable std::mutex mutex_;
    mutable std::condition_variable frame_arrived_;
    Bytes image_status_;
    uint8_t image_brightness_ = 0x32;
    Bytes light_params_;
    uint8_t display_content_ = 0;
    Bytes image_levels_;
    std::map<int, ClusterState> cluster_state_;
    Bytes broadcast_levels_;
    std::map<Target, FaultState> faults_;
    std::map<std::pair<Target, uint8_t>, Bytes> replies_;
    std::vector<ReceivedFrame> frames_;

    // Owned by the simulator thread.
    Bytes input_;
    std::chrono::steady_clock::time_point last_input_;
    std::vector<Output> output_;

    // Held by the simulator thread from before it reads the port until it
    // has handled what it read.
    mutable std::mutex input_mutex_;

    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sim
