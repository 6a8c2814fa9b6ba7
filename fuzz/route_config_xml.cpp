// A configuration document put to the system-control route, through the
// document cache's checks over temporary files: what the cache accepts it
// gives back as text that it accepts again.
#include "cache.h"
#include "round_trip.h"
#include "xml_quiet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

std::string folder;
std::shared_ptr<cache> documents;

// Stops the cache's writer thread at exit, so that it is not saving while
// the process ends, then removes the temporary folder with its files.
void release_documents()
{
    documents.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_libxml2();
    char pattern[] = "/tmp/qm4420-fuzz-config.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    folder = pattern;
    documents = buildCache(build_app_config(folder + "/qm4420.conf"), folder + "/config.xml");
    std::atexit(release_documents);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!documents->parse_config_from_string(text)) {
        return 0;
    }
    const std::string stored = documents->save_config_to_string();
    require_round_trip(!stored.empty(), "an accepted configuration gives no text", text);
    require_round_trip(documents->parse_config_from_string(stored), "the cache refuses its own text", stored);
    return 0;
}
