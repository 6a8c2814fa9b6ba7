// The attribute count taken before a parse: on any text, never below the
// attributes and namespace declarations libxml2 itself reports on one start
// tag of the parse (which stops as parse_memory's does, bounds aside).
#include "xml/bounded_parse.h"
#include "xml_quiet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_libxml2();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vpxml::ParseCounts counts;
    vpxml::parse_within_bounds(reinterpret_cast<const char*>(data), size, {SIZE_MAX, SIZE_MAX, SIZE_MAX},
                               &counts);
    if (counts.counted < counts.most_seen) {
        std::fprintf(stderr, "counted %zu attributes on a tag, libxml2 reported %zu\n", counts.counted,
                     counts.most_seen);
        std::abort();
    }
    return 0;
}
