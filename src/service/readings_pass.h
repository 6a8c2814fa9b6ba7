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
    // comes back empty, the step asks `way` whether to give way; when it is
    // to, it ends at once and stores nothing, so that readings never taken,
    // or an exchange cut short, are not stored as failures. A stop ends the
    // step before any reading; a change waiting to be taken ends it only once
    // it has asked a controller, so that each step takes the round at least
    // one attempt further, however much of the pass the work before the
    // readings took. The round is kept: the next step goes on with the
    // reading where this one gave way, with what it has read so far, so that
    // a stream of changes, however fast, never keeps a controller from being
    // read or the status from being stored. A cluster found silent in the
    // round is not asked again in it, and its loss of sync is counted once,
    // when the round is stored.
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

    // The next step starts a new round, and every exchange afresh: what the
    // round under way has read, and the attempts its exchanges made, were
    // made over a line, or of a display, that is no longer the one in force.
    void start_new_round();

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
        // The clusters the round found silent, by index.
        std::vector<bool> silent;
        // From the first pixel test of the round on: the clusters whose LED
        // error counts that test, or one after it, has still to read.
        std::vector<bool> led_counts_due;
    };

    readings_inputs in;
    sleeper sleep;
    std::shared_ptr<give_way> way;
    std::optional<qm4420::DisplayMode> owed;
    round_progress round;
    // Whether the step under way has asked a controller for a reading.
    bool step_has_read = false;

    // Whether the step is to end before its next reading: at once for a stop,
    // for a change once it has read.
    bool to_give_way() const;
    // Whether the exchange just made came back empty because it gave way
    // rather than because the controller was silent.
    bool cut_short() const { return way && way->take_cut_short(); }
    // Ends a step that gives way, after putting a pixel test's saved content
    // back on the display; false. The round is kept.
    bool give_way_now();
    // Reads the status of cluster k of the round into its display interface
    // of output 0; a cluster without one is not read. False when its exchange
    // was cut short, and nothing was written.
    bool read_cluster(VpSts::ImageControllerOutput& output, unsigned k, unsigned height, unsigned width);
    // Whether the LED error counts of cluster k are still to be read in this
    // round: due, of a cluster with a display interface that was not found
    // silent. Counts that no longer can be are no longer due.
    bool led_counts_to_read(VpSts::ImageControllerOutput& output, unsigned k);
    // Reads the LED error counts of cluster k when they are due; false when
    // the exchange was cut short, and they stay due.
    bool read_led_counts(VpSts::ImageControllerOutput& output, unsigned k);
    // Counts one loss of sync on the sensors of each cluster the round found
    // silent.
    void count_sync_losses(VpSts::ImageControllerOutput& output);
    // The image controller's status into output 0 and the root sensors.
    void write_controller_status(VpSts::ImageControllerOutput& output,
                                 const qm4420::ControllerStatus& status);
    // An image controller that does not answer: output 0 flagged, every
    // cluster display interface counting its share of the pixels, the root
    // sensors disconnected and zeroed.
    void write_controller_silent(VpSts::ImageControllerOutput& output, unsigned height, unsigned width);
};
