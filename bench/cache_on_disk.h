#pragma once
// The settings store and document cache of a benchmark, over files in a
// temporary folder of their own that goes with them; and one object per
// document, made when a benchmark first asks for it and kept for the
// rest of the run, so that no iteration pays for its set-up.

#include "cache.h"
#include "settings/app_config.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

class CacheOnDisk
{
public:
    // The folder is named after `name` with a unique suffix.
    explicit CacheOnDisk(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory = pattern;
        }
        settings = build_app_config(directory + "/qm4420.conf");
        documents = buildCache(settings, directory + "/config.xml");
    }
    ~CacheOnDisk()
    {
        // The cache's writer saves once more before the folder goes.
        documents.reset();
        settings.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    CacheOnDisk(const CacheOnDisk&) = delete;
    CacheOnDisk& operator=(const CacheOnDisk&) = delete;

    std::string directory;
    std::shared_ptr<app_config> settings;
    std::shared_ptr<cache> documents;
};

// The one `Fixture` made from `key` (its constructor's arguments, such as a
// size), kept for the run.
template <class Fixture, class... Key> Fixture& kept_for(Key... key)
{
    static std::map<std::tuple<Key...>, std::unique_ptr<Fixture>> kept;
    auto& fixture = kept[std::make_tuple(key...)];
    if (!fixture) {
        fixture = std::make_unique<Fixture>(key...);
    }
    return *fixture;
}
