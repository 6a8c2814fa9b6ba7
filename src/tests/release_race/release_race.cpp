// Gives memory back from several threads at once, as the service's threads
// may, in one of the two ways the service does: by dropping a large
// configuration document the cache read, as the routes and the service loop
// do ("documents"), or by ending a large request body, as the web server's
// workers do after answering ("bodies"). Each thread holds its document or
// body until all hold theirs, so their first releases in this fresh process
// come together. Exits 0 when all have returned, 1 when the cache refused
// the document, 2 on a wrong argument.
//
//   core_release_race documents|bodies

#include "cache.h"
#include "documents.h"
#include "routes/request_body.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 4;

std::atomic<int> started{0};

void wait_for_all()
{
    ++started;
    while (started.load() < thread_count) {
    }
}

// Whether every thread of "documents" read its document.
std::atomic<bool> all_read{true};

void drop_large_document(const std::string& text)
{
    auto document = parse_config_text(text);
    if (!document) {
        all_read = false;
    }
    wait_for_all();
    document.reset();
}

void end_large_body()
{
    large_body_release release;
    release.body_size = static_cast<long long>(large_document_size);
    wait_for_all();
}

} // namespace

int main(int argc, char** argv)
{
    const bool documents = argc == 2 && std::strcmp(argv[1], "documents") == 0;
    if (argc != 2 || (!documents && std::strcmp(argv[1], "bodies") != 0)) {
        std::fprintf(stderr, "usage: core_release_race documents|bodies\n");
        return 2;
    }
    // A small document made large by the blanks after its root, which the
    // cache reads as fast as it can read a megabyte.
    std::string large_text;
    if (documents) {
        large_text = core_test::text_of(*core_test::make_config(core_test::OutputShape{}));
        large_text.resize(large_document_size, ' ');
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i) {
        if (documents) {
            threads.emplace_back(drop_large_document, std::cref(large_text));
        } else {
            threads.emplace_back(end_large_body);
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (!all_read) {
        std::fprintf(stderr, "the cache refused the document\n");
        return 1;
    }
    return 0;
}
