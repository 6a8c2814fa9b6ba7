// Stores configurations through the cache without end, as a busy client
// would, until it is killed. The reliability test kills it at random moments
// and checks what it leaves on disk.
//
//   core_save_loop <settings file> <configuration file>
//
// Prints "ready" once the cache is built and the first change is stored.

#include "cache.h"
#include "documents.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: core_save_loop <settings file> <configuration file>\n");
        return 2;
    }
    auto settings = build_app_config(argv[1]);
    auto store = buildCache(settings, argv[2]);
    // Documents of different sizes, so that a torn file could not pass for
    // a whole one.
    std::string texts[3];
    for (unsigned i = 0; i < 3; ++i) {
        core_test::OutputShape shape;
        shape.min_level = static_cast<float>(10 + i);
        shape.interfaces = core_test::clusters(1 + 20 * i);
        texts[i] = core_test::text_of(*core_test::make_config(shape));
    }
    for (unsigned long n = 0;; ++n) {
        store->parse_config_from_string(texts[n % 3]);
        if (n == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
