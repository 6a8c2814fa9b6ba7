// The settings form in a real browser: headless Chromium loads the page with
// its style sheet and scripts from the test server, the script fills the
// inputs with the stored settings, and submitting stores what was typed.
#include "route_server.h"

#include "qm_test/command_output.h"
#include "qm_test/hang_guard.h"
#include "service.pb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

const char* const chromium = "/usr/bin/chromium";
const char* const python = "/usr/bin/python3";
// The colour of the banner in the style sheet, #0b3d6e.
const char* const banner_colour = "11,61,110";

class Browser : public testing::Test
{
protected:
    void SetUp() override
    {
        if (::access(chromium, X_OK) != 0) {
            GTEST_SKIP()
                << "chromium is not installed (Debian package chromium); the browser test is skipped";
        }
        if (std::system((std::string(python) + " -c 'import websocket' 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "python3-websocket is not installed; the browser test is skipped";
        }
        auto settings = server.settings->get();
        settings->set_enabled(false);
        settings->set_serial_port("/dev/ttyUSB3");
        settings->set_timeout_milliseconds(1500);
        settings->set_retries(3);
        settings->set_min_brightness(15);
        settings->set_max_brightness(85);
        server.settings->set(settings);
    }

    // Runs the form driver with the values to type; its "key=value" reports.
    // The driver waits for the browser and the page as long as a test waits
    // for anything, so that only a hang fails it.
    std::map<std::string, std::string> drive(const std::string& values)
    {
        const std::string command = "QM_HANG_GUARD_SECONDS=" + std::to_string(qm_test::kHangGuard.count()) +
                                    " " + python + " " + QM_SOURCE_DIR +
                                    "/src/routes/tests/browser/drive_form.py " + chromium + " " +
                                    server.url("") + " " + values;
        std::map<std::string, std::string> reports;
        std::istringstream output(qm_test::command_output(command));
        std::string text;
        while (std::getline(output, text)) {
            const size_t equals = text.find('=');
            if (equals != std::string::npos) {
                reports[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        return reports;
    }

    route_test::RouteServer server;
};

} // namespace

TEST_F(Browser, FormShowsTheStoredSettingsAndStoresWhatWasTyped)
{
    auto reports = drive("enabled=true serialPort=/dev/ttyS4 timeout=750 retries=1 min=25 max=75");
    EXPECT_EQ(reports["filled.enabled"], "false");
    EXPECT_EQ(reports["filled.serialPort"], "/dev/ttyUSB3");
    EXPECT_EQ(reports["filled.timeout"], "1500");
    EXPECT_EQ(reports["filled.retries"], "3");
    EXPECT_EQ(reports["filled.min"], "15");
    EXPECT_EQ(reports["filled.max"], "85");
    EXPECT_EQ(reports["result.title"], "Saved Successfully");

    const auto stored = server.settings->get();
    EXPECT_TRUE(stored->enabled());
    EXPECT_EQ(stored->serial_port(), "/dev/ttyS4");
    EXPECT_EQ(stored->timeout_milliseconds(), 750u);
    EXPECT_EQ(stored->retries(), 1u);
    EXPECT_EQ(stored->min_brightness(), 25u);
    EXPECT_EQ(stored->max_brightness(), 75u);
    EXPECT_TRUE(server.settings_changed->take());
}

TEST_F(Browser, PageRendersWithItsStyleSheet)
{
    EXPECT_EQ(drive("")["banner.rgb"], banner_colour);
    // Without the style sheet the same screenshot check sees an unstyled page.
    ASSERT_EQ(std::remove((server.assets + "stylesheet.css").c_str()), 0);
    EXPECT_NE(drive("")["banner.rgb"], banner_colour);
}
