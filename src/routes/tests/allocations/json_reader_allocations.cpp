// What protobuf's JSON reader is given, told by what it allocates: a body
// handed to it in blocks makes it copy an unfinished number of each block
// again with the next, so a long number costs the square of its length in
// copies. Counted, not timed, so a slow machine does not change the figure.
// A program of its own, as it replaces the allocation functions.
#include "routes/request_body.h"
#include "service.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace {

std::atomic<unsigned long long> allocated{0};

void* allocate(std::size_t size)
{
    allocated.fetch_add(size, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// Bytes allocated while `step` runs.
template <typename Step> unsigned long long allocated_by(Step step)
{
    const unsigned long long before = allocated.load();
    step();
    return allocated.load() - before;
}

} // namespace

// Settings whose number is one token as long as a settings body in JSON may
// be: read as one block, the reader allocates a small multiple of the body
// (about 1 and 3.5 times, for the bytes and for the stream); in blocks of
// 8 KiB it would copy the number again with every block, over a thousand
// times the body.
TEST(JsonReaderAllocations, LongTokenCostsInProportionToTheBody)
{
    const std::string body = "{\"rev\":1." + std::string(settings_message_limits.json - 64, '0') + "}";
    unsigned long long from_stream = 0;
    unsigned long long from_bytes = 0;
    {
        const auto stream = std::make_shared<std::stringstream>(body);
        const auto settings = std::make_shared<qm4420::Config>();
        from_stream = allocated_by([&] { EXPECT_TRUE(parse_proto("application/json", stream, settings)); });
        EXPECT_EQ(settings->rev(), 1);
    }
    {
        qm4420::Config settings;
        from_bytes = allocated_by([&] { EXPECT_TRUE(parse_proto("application/json", body, settings)); });
    }
    EXPECT_LT(from_stream, 16 * body.size()) << "bytes allocated for a body of " << body.size();
    EXPECT_LT(from_bytes, 16 * body.size()) << "bytes allocated for a body of " << body.size();
}
