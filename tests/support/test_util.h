// Small pieces that tests of the SDK and the transport share.
#ifndef DUX_TESTS_SUPPORT_TEST_UTIL_H_
#define DUX_TESTS_SUPPORT_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "product-sdk/errors.h"

// DUX_ASAN: built with AddressSanitizer, which takes over allocation and
// cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define DUX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUX_ASAN 1
#endif
#endif

// Skips the test for want of an outside tool, or fails it where every tool
// is required (EveryToolRequired). A statement, for use in the test body.
#define DUX_SKIP_WITHOUT_TOOL(why)                                                        \
  do {                                                                                    \
    if (::dux::testing::EveryToolRequired()) {                                            \
      FAIL() << (why) << "; CI=true, where scripts/setup.sh installs every tool a test needs"; \
    } else {                                                                              \
      GTEST_SKIP() << (why);                                                              \
    }                                                                                     \
  } while (0)

namespace dux::testing {

/// True where every outside tool a test runs (openssl, node, setpriv,
/// /usr/bin/time) must be there: in CI (CI=true), whose set-up installs them
/// all, so a missing one is a broken set-up and not a test to pass over.
bool EveryToolRequired();


/// An error's text, "<nil>" for success, so a comparison or a failure
/// message never has to dereference a null error.
inline std::string Text(const Err& e) { return e ? e->Text() : "<nil>"; }

/// A file under tests/testdata, whole; a missing file fails the test that
/// asked for it. Long expected texts live there once.
std::string TestData(const std::string& path);

/// A one-shot latch that holds a server handler until the test is done with
/// it, so a stall costs no teardown time. Waiting gives up after five seconds
/// (or the limit given) so a test that forgets to open it fails rather than
/// hangs.
class Gate {
 public:
  void Wait(std::chrono::seconds limit = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, limit, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// A file that changes size while it is sent: how, and the reason the upload
// then fails with.
struct SizeChange {
  std::string name;
  std::function<void(const std::string& path)> change;
  std::string reason;
};
std::vector<SizeChange> SizeChanges();

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_TEST_UTIL_H_
