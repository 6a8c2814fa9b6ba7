#pragma once
// The readings step of each enabled pass of the core service loop: reads the
// image controller's brightness and status and every cluster controller's
// status (and, in a pixel-test pass, its LED error counts), writes them into
// the loop's status document and hands the document to the cache.

#include "service.pb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class brightness_observer;
class cache;
class image_controller;
class pool;
namespace VpSts {
class CStatus;
}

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

    // Asked before each reading; when it says so (the service stops, or new
    // settings wait to be taken) the step ends at once without storing the
    // status document, so that readings never taken are not stored as
    // failures.
    using stop_check = std::function<bool()>;

    explicit readings_pass(readings_inputs inputs, sleeper sleep = sleep_fully,
                           stop_check stopping = nullptr);

    // One readings step for a display of height x width pixels. In a pixel
    // test the LED error counts are read too and `saved_content` is written
    // back to the display once the clusters are read. A write-back that the
    // image controller does not accept is owed: every later step writes it
    // again until it is accepted, unless a new pixel test takes its place.
    // True when the status document was handed to the cache; false when it
    // holds no image-controller output 0 (after a wait) or the step was
    // stopped.
    bool run(unsigned height, unsigned width, bool pixel_test, qm4420::DisplayMode saved_content);

    // The content that a pixel test switched away from and that the image
    // controller has not yet taken back; empty when nothing is owed.
    std::optional<qm4420::DisplayMode> owed_content() const { return owed; }

    // Writes the owed content back, when there is one; the loop's last word
    // to the display when it ends.
    void put_back_content();

    static void sleep_fully(std::chrono::milliseconds duration);

private:
    readings_inputs in;
    sleeper sleep;
    stop_check stopping;
    std::optional<qm4420::DisplayMode> owed;

    bool stop_asked() const { return stopping && stopping(); }
    // Ends a step that a stop cut short, after putting a pixel test's saved
    // content back on the display; false.
    bool end_stopped();
};
