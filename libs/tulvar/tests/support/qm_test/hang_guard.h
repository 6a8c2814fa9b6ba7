// How long a test waits for what it is owed (a reply, a line, a frame, a
// thread or process reaching a step) before it calls the wait hung.
#pragma once

#include <chrono>

namespace qm_test {

// Far above what any wait of the tests takes on a quarter of a processor
// under the sanitizers, so a slow machine never decides a test; and below
// CTest's limit for one test (cmake/QmTesting.cmake), so a wait that hangs
// fails its test with the test's own message rather than the limit's.
constexpr std::chrono::seconds kHangGuard{600};
// The same in the milliseconds that poll takes.
constexpr int kHangGuardMs = static_cast<int>(std::chrono::milliseconds(kHangGuard).count());

} // namespace qm_test
