/*
 * Simulates the controllers behind a serial line on a pseudo-terminal, for tests of the serial
 * driver. A background thread polls the master side and a wake pipe, collects bytes into frames,
 * records each with the line speed, routes it by speed and address to the image controller or a
 * cluster, applies any fault set for that target, and queues the reply with a due time that later
 * loop passes write out. Tests change replies and faults under mutex_, while input_mutex_ covers
 * one read and its handling so that frames() and clear_frames() can wait for bytes already sent.
 */
#include "controller_simulator.h"

#include "devices/kvrp2.h"
#include "devices/kvrp2_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t frame_start = 0x02;

// Bytes of an unfinished frame are dropped after this much silence.
constexpr std::chrono::milliseconds partial_frame_limit{300};
// Gap between the two halves of a split reply, counted from when the port has read the first half.
constexpr std::chrono::milliseconds split_pause{200};

// Writes value as two bytes, high byte first, at offset at; the caller's buffer must already reach
// at + 1.
void put16(Bytes& data, size_t at, unsigned value)
{
    data[at] = static_cast<uint8_t>(value >> 8);
    data[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Alters the packet of `reply` and frames it again; bytes that are not one
// frame stay as they are.
template <class Change> void reframe(Bytes& reply, Change change)
{
    // A reply that does not decode as one frame is left untouched.
    if (const auto pkt = decode_pkt(reply)) {
        change(*pkt);
        reply = encode_pkt(std::shared_ptr<const kvrp2_pkt>(pkt));
    }
}

} // namespace

Bytes ControllerSimulator::default_image_status()
{
    Bytes d(kvrp2::image_status_size, 0);
    put16(d, 2, 0x012C); // 52.16 degrees
    for (size_t i = 0; i < 6; ++i) {
        put16(d, 4 + 2 * i, 0x01B5); // 12.0175 V
    }
    put16(d, 19, 0x0123); // light sensor 291
    d[21] = 0x40;         // brightness 64
    return d;
}

Bytes ControllerSimulator::default_light_params()
{
    // offset, slope, sensitivity, minimum, maximum, sampling period, flags
    return {10, 20, 30, 5, 95, 7, 0x02};
}

Bytes ControllerSimulator::default_cluster_status()
{
    Bytes d(kvrp2::cluster_status_size, 0);
    put16(d, 2, 0x012C);
    for (size_t i = 0; i < 3; ++i) {
        put16(d, 4 + 2 * i, 0x01B5);  // 12.0175 V
        put16(d, 15 + 2 * i, 0x0190); // 11 V
    }
    return d;
}

Bytes ControllerSimulator::default_led_errors(int address)
{
    Bytes d(kvrp2::led_errors_size, 0);
    put16(d, 0, static_cast<unsigned>(address));
    put16(d, 2, 0x0100);
    put16(d, 4, 3);
    return d;
}

// Clusters get addresses 1 to clusters. If the pseudo-terminal or the wake pipe cannot be set up,
// no thread is started, and the destructor then skips the join.
ControllerSimulator::ControllerSimulator(int clusters)
    : clusters_(clusters), image_status_(default_image_status()), light_params_(default_light_params())
{
    for (int address = 1; address <= clusters_; ++address) {
        cluster_state_[address] = {default_cluster_status(), default_led_errors(address)};
    }
    if (!pty_.ok() || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    thread_ = std::thread([this] { run(); });
}

// stop_ is set before the wake byte, so the poll that the byte interrupts is followed by a loop
// check that ends the thread at once, without waiting out its poll timeout of up to 100 ms.
ControllerSimulator::~ControllerSimulator()
{
    stop_ = true;
    if (thread_.joinable()) {
        const char byte = 0;
        (void)::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ControllerSimulator::set_image_status(const Bytes& data)
{
    store(image_status_, data);
}

void ControllerSimulator::set_image_brightness(uint8_t level)
{
    store(image_brightness_, level);
}

void ControllerSimulator::set_light_params(const Bytes& block)
{
    store(light_params_, block);
}

void ControllerSimulator::set_display_content(uint8_t code)
{
    store(display_content_, code);
}

Bytes ControllerSimulator::light_params() const
{
    return load(light_params_);
}

uint8_t ControllerSimulator::display_content() const
{
    return load(display_content_);
}

Bytes ControllerSimulator::image_levels() const
{
    return load(image_levels_);
}

void ControllerSimulator::set_cluster_status(int address, const Bytes& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates the entry for an address not set up by the constructor.
    cluster_state_[address].status = data;
}

void ControllerSimulator::set_cluster_led_errors(int address, const Bytes& data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cluster_state_[address].led_errors = data;
}

Bytes ControllerSimulator::broadcast_levels() const
{
    return load(broadcast_levels_);
}

void ControllerSimulator::set_reply(Target target, uint8_t command, const Bytes& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[{target, command}] = reply;
}

void ControllerSimulator::clear_reply(Target target, uint8_t command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.erase({target, command});
}

bool ControllerSimulator::wait_for_unread_bytes(size_t count, std::chrono::milliseconds timeout) const
{
    return pty_.wait_for_slave_unread(count, timeout);
}

void ControllerSimulator::set_fault(Target target, Fault fault, int delay_ms, int times, uint8_t command,
                                    int after)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any fault set earlier for the same target, including its remaining and spared
    // counts.
    faults_[target] = FaultState{fault, delay_ms, times, command, after};
}

void ControllerSimulator::settle() const
{
    // Bytes at the port wait for the simulator thread, which holds the lock
    // from before it reads them until it has handled them. Bounded by the
    // hang guard, so that a thread that has stopped cannot hold the test
    // for good: the frames it then reports show what it missed.
    const auto deadline = Clock::now() + qm_test::kHangGuard;
    while (pty_.master_unread() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Taking and at once releasing the lock waits out any batch the thread has read but not yet
    // handled.
    std::lock_guard<std::mutex> handled(input_mutex_);
}

std::vector<ReceivedFrame> ControllerSimulator::frames() const
{
    settle();
    return load(frames_);
}

void ControllerSimulator::clear_frames()
{
    settle();
    store(frames_, {});
}

bool ControllerSimulator::wait_for_frames(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Woken by handle_frame for each recorded frame; returns false if count is not reached before
    // the timeout. Unlike frames(), it does not settle first.
    return frame_arrived_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

// Sleeps at most 100 ms, less when a queued reply falls due sooner, and not at all when one is
// overdue: replies due in 30 ms and 250 ms give 30.
int ControllerSimulator::next_poll_timeout_ms() const
{
    auto wait = std::chrono::milliseconds(100);
    const auto now = Clock::now();
    for (const Output& out : output_) {
        const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(out.due - now);
        wait = std::min(wait, std::max(until, std::chrono::milliseconds(0)));
    }
    return static_cast<int>(wait.count());
}

void ControllerSimulator::run()
{
    // A device answers in its own time, whatever else the machine runs: the
    // thread asks for the ordinary scheduler's highest priority (granted to
    // root, as the tests run; left as it is otherwise), so that a loaded
    // machine does not hold a reply past the line's second of silence.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);
    while (!stop_) {
        // The wake pipe only cuts a poll short; its byte is never read, since the loop then ends.
        pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(fds, 2, next_poll_timeout_ms());
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            std::lock_guard<std::mutex> handling(input_mutex_);
            uint8_t buf[512];
            const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            if (n > 0) {
                take_input(buf, static_cast<size_t>(n));
            }
        }
        // Without this, a fragment left by an unfinished frame would sit in front of the next
        // frame, which the resync in extract_frames would then have to skip byte by byte.
        if (!input_.empty() && Clock::now() - last_input_ > partial_frame_limit) {
            input_.clear();
        }
        flush_due_output();
    }
}

void ControllerSimulator::take_input(const uint8_t* bytes, size_t count)
{
    input_.insert(input_.end(), bytes, bytes + count);
    last_input_ = Clock::now();
    extract_frames();
}

// Skips bytes until a start byte, waits for the two length bytes, then for length + 8 bytes in
// all: a length of 3 needs 11. When those bytes do not decode, only the start byte is dropped and
// the scan goes on, so a stray start byte cannot swallow a real frame behind it. A length field
// that promises more than ever comes leaves input waiting until the partial-frame limit clears it.
void ControllerSimulator::extract_frames()
{
    while (!input_.empty()) {
        if (input_[0] != frame_start) {
            input_.erase(input_.begin());
            continue;
        }
        if (input_.size() < 5) {
            return;
        }
        const size_t total = input_[3] + 256u * input_[4] + 8;
        if (input_.size() < total) {
            return;
        }
        const Bytes frame(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        if (const auto pkt = decode_pkt(frame)) {
            handle_frame(frame, *pkt);
            input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        } else {
            input_.erase(input_.begin());
        }
    }
}

void ControllerSimulator::handle_frame(const Bytes& frame, const kvrp2_pkt& pkt)
{
    // The speed is read from the slave side as it stands while the frame is handled, and it
    // decides which device the frame reaches.
    const unsigned baud = pty_.slave_baud();
    Bytes reply;
    FaultState fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every decoded frame is recorded, even one that no simulated device takes.
        frames_.push_back({frame, baud});
        frame_arrived_.notify_all();
        if (pkt.address == kvrp2::broadcast_address) {
            // Only the clusters take broadcasts, and only at their line speed.
            if (baud == kvrp2::cluster_baud && pkt.command == kvrp2::set_brightness_command &&
                pkt.data.size() == kvrp2::levels_size) {
                broadcast_levels_ = pkt.data;
            }
            return;
        }
        Target target;
        if (baud == kvrp2::image_baud && pkt.address == kvrp2::image_address) {
            target = Target::image_controller();
        } else if (baud == kvrp2::cluster_baud && pkt.address <= clusters_) {
            target = Target::cluster(pkt.address);
        } else {
            return;
        }
        auto it = faults_.find(target);
        // A fault applies only while remaining is nonzero, and a negative count never runs out.
        // Command 0 matches any command. Matching frames are first let through unfaulted while
        // spared lasts.
        if (it != faults_.end() && it->second.remaining != 0 &&
            (it->second.command == 0 || it->second.command == pkt.command)) {
            if (it->second.spared > 0) {
                --it->second.spared;
            } else {
                fault = it->second;
                if (it->second.remaining > 0) {
                    --it->second.remaining;
                }
            }
        }
        if (fault.fault == Fault::silent) {
            return;
        }
        const auto canned = replies_.find({target, pkt.command});
        // A canned reply for this target and command takes the place of the built one.
        reply = canned != replies_.end() ? canned->second : answer(target, pkt.command, pkt.data);
    }
    if (!reply.empty()) {
        // Called outside mutex_ but still under input_mutex_; output_ is used only on the
        // simulator thread, so it needs no lock of its own.
        schedule(std::move(reply), fault.fault, fault.delay_ms);
    }
}

// An empty result means no reply: unknown commands, cluster commands other than status and LED
// errors, and writes of the wrong size all go unanswered.
Bytes ControllerSimulator::answer(const Target& target, uint8_t command, const Bytes& data)
{
    const auto reply = [&](const Bytes& reply_data) {
        return encode_pkt(static_cast<uint8_t>(target.address), command, reply_data);
    };
    // A write of the right size is stored and accepted.
    const auto take = [&](auto& member, size_t size, auto value) {
        if (data.size() != size) {
            return Bytes{};
        }
        member = value;
        return encode_pkt(kvrp2::image_address, kvrp2::accepted_command);
    };
    if (!target.image) {
        const ClusterState& cluster = cluster_state_[target.address];
        switch (command) {
        case kvrp2::status_command:
            return reply(cluster.status);
        case kvrp2::led_errors_command:
            return reply(cluster.led_errors);
        default:
            return {};
        }
    }
    switch (command) {
    case kvrp2::status_command:
        return reply(image_status_);
    case kvrp2::get_brightness_command:
        return reply({image_brightness_});
    case kvrp2::get_params_command:
        return reply(light_params_);
    case kvrp2::get_content_command:
        return reply({display_content_});
    case kvrp2::set_params_command:
        return take(light_params_, kvrp2::params_size, data);
    case kvrp2::set_brightness_command:
        return take(image_levels_, kvrp2::levels_size, data);
    case kvrp2::set_content_command:
        return take(display_content_, kvrp2::content_size, data.empty() ? uint8_t{0} : data[0]);
    default:
        return {};
    }
}

void ControllerSimulator::schedule(Bytes reply, Fault fault, int delay_ms)
{
    auto due = Clock::now();
    switch (fault) {
    case Fault::bad_crc:
        // Flips the lowest bit of the last byte, which is a CRC byte, so the frame fails its
        // check.
        reply.back() ^= 0x01;
        break;
    case Fault::wrong_command:
        // The frame is encoded again, so its CRC is valid and only the command is wrong.
        reframe(reply, [](kvrp2_pkt& pkt) { ++pkt.command; });
        break;
    case Fault::wrong_address:
        reframe(reply, [](kvrp2_pkt& pkt) { ++pkt.address; });
        break;
    case Fault::short_reply: {
        const auto pkt = decode_pkt(reply);
        // Dropping a data byte and encoding again keeps the length field and CRC consistent with
        // the shorter data.
        if (pkt && !pkt->data.empty()) {
            pkt->data.pop_back();
            reply = encode_pkt(std::shared_ptr<const kvrp2_pkt>(pkt));
        } else {
            reply.pop_back(); // no data to drop: one byte less
        }
        break;
    }
    case Fault::split_reply: {
        // Both halves are due at once; an 11-byte reply becomes 5 bytes, then 6 bytes that wait
        // for the port to read the first part.
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        output_.push_back({due, Bytes(reply.begin(), reply.begin() + half)});
        output_.push_back({due, Bytes(reply.begin() + half, reply.end()), true});
        return;
    }
    case Fault::delay:
        due += std::chrono::milliseconds(delay_ms);
        break;
    default:
        break;
    }
    output_.push_back({due, std::move(reply)});
}

void ControllerSimulator::flush_due_output()
{
    const auto now = Clock::now();
    // stable_sort keeps entries with equal due times in the order they were queued, so the two
    // halves of a split reply stay in order.
    std::stable_sort(output_.begin(), output_.end(),
                     [](const Output& a, const Output& b) { return a.due < b.due; });
    while (!output_.empty() && output_.front().due <= now) {
        Output& next = output_.front();
        if (next.after_read) {
            // The rest of a split reply waits until the port has read the
            // first part, however late its reader comes, so that the reader
            // finds the first part alone; then it follows after the pause.
            next.after_read = pty_.slave_unread() != 0;
            next.due = now + (next.after_read ? std::chrono::milliseconds(1) : split_pause);
            // Leaving the loop here also holds back every later entry until the second half has
            // been written.
            break;
        }
        const Bytes& bytes = next.bytes;
        // A reply that no port takes any more is lost, as on a real line.
        (void)::write(pty_.master(), bytes.data(), bytes.size());
        output_.erase(output_.begin());
    }
}

} // namespace sim
