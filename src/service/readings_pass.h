#pragma once
// The readings step of each enabled pass of the core service loop: reads the
// image controller's brightness and status and every cluster controller's
// status (and, in a pixel-test pass, its LED error counts), writes them into
// the loop's status document and hands the document to the cache.

#include "devices/give_way.h"
#include "service.pb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class brightness_observer;
class cache;
class cluster_controller;
class image_controller;
class pool;
namespace VpSts {
class CStatus;
class ImageControllerOutput;
} // namespace VpSts

// The pixels that one display interface counts as failed when its cluster,
// or the image controller, does not answer: an even share of height x width
// (formed in 32 bits) over `interfaces`, the last index taking the remainder.
// 0 when there are no display interfaces.
std::uint32_t pixel_share(unsigned height, unsigned width, unsigned interfaces, unsigned index);

// What the readings step works on, all owned by the core service thread.
struct readings_inputs
{
    std::shared_ptr<VpSts::CStatus> status;
    std::shared_ptr<image_controller> controller;
    std::shared_ptr<pool> light_pool;
    std::shared_ptr<const brightness_observer> brightness;
    std::shared_ptr<cache> documents;
};

class readings_pass
{
public:
    // Waits for the given time; the loop's waits last their full time.
    using sleeper = std::function<void(std::chrono::milliseconds)>;

    // How long a pass waits when there is nothing to read from.
    static constexpr std::chrono::milliseconds idle_wait{5000};

    // A round of readings reads the image controller's brightness, every
    // cluster controller and the image controller's status, and then stores
    // the status document. Before each reading, and after an exchange that
    // comes back empty, the step asks `way` whether to give way (the service
    // stops, or a change waits to be taken); when it is to, it ends at once
    // and stores nothing, so that readings never taken, or an exchange cut
    // short, are not stored as failures. The round is kept: the next step
    // goes on with the reading where this one gave way, with what it has read
    // so far, so that a stream of changes, however fast, never keeps a
    // controller from being read or the status from being stored.
    explicit readings_pass(readings_inputs inputs, sleeper sleep = sleep_fully,
                           std::shared_ptr<give_way> way = nullptr);

    // One readings step for a display of height x width pixels: the rest of
    // the round under way, or a new round. In a pixel test the LED error
    // counts are read too and `saved_content` is written back to the display
    // once the clusters are read. A write-back that the image controller does
    // not accept is owed: every later step writes it again until it is
    // accepted, unless a new pixel test takes its place. A round whose
    // cluster controllers are no longer the proxy's starts again. True when
    // the round was whole and the status document was handed to the cache;
    // false when it holds no image-controller output 0 (after a wait) or the
    // step gave way.
    bool run(unsigned height, unsigned width, bool pixel_test, qm4420::DisplayMode saved_content);

    // The content that a pixel test switched away from and that the image
    // controller has not yet taken back; empty when nothing is owed.
    std::optional<qm4420::DisplayMode> owed_content() const { return owed; }

    // Writes the owed content back, when there is one; the loop's last word
    // to the display when it ends.
    void put_back_content();

    // The next step starts a new round: what the round under way has read
    // was read over a line that is no longer the one in force.
    void start_new_round() { round = {}; }

    static void sleep_fully(std::chrono::milliseconds duration);

private:
    // How far the round under way has come.
    struct round_progress
    {
        // The cluster controllers the round reads.
        std::vector<std::shared_ptr<cluster_controller>> clusters;
        bool brightness_read = false;
        // The index of the next cluster to read; all of them once the round
        // is at the image controller's status.
        unsigned next_cluster = 0;
        // From the first pixel test of the round on: the clusters whose LED
        // error counts that test, or one after it, has still to read.
        std::vector<bool> led_counts_due;
    };

    readings_inputs in;
    sleeper sleep;
    std::shared_ptr<give_way> way;
    std::optional<qm4420::DisplayMode> owed;
    round_progress round;

    bool way_asked() const { return way && way->asked(); }
    // Whether the exchange just made came back empty because it gave way
    // rather than because the controller was silent.
    bool cut_short() const { return way && way->take_cut_short(); }
    // Ends a step that gives way, after putting a pixel test's saved content
    // back on the display; false. The round is kept.
    bool give_way_now();
    // Reads cluster k of the round into its display interface of output 0,
    // with its LED error counts in a pixel test when they are due; false
    // when its exchange was cut short, and nothing was written.
    bool read_cluster(VpSts::ImageControllerOutput& output, unsigned k, unsigned height, unsigned width,
                      bool pixel_test);
    // The image controller's status into output 0 and the root sensors.
    void write_controller_status(VpSts::ImageControllerOutput& output,
                                 const qm4420::ControllerStatus& status);
    // An image controller that does not answer: output 0 flagged, every
    // cluster display interface counting its share of the pixels, the root
    // sensors disconnected and zeroed.
    void write_controller_silent(VpSts::ImageControllerOutput& output, unsigned height, unsigned width);
};
