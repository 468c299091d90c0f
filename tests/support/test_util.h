// Small pieces that tests of the SDK and the transport share.
#ifndef DUX_TESTS_SUPPORT_TEST_UTIL_H_
#define DUX_TESTS_SUPPORT_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
/// it, so a stall costs no teardown time. Copies are one latch: a handler
/// keeps a copy of its own, as a server may run it late, after the test body
/// that made the gate has returned. Waiting gives up after a minute (or the
/// limit given), long past any time-out a test sets, so a test that forgets
/// to open it fails rather than hangs; Wait tells whether it was opened.
class Gate {
 public:
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(60)) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    return state_->cv.wait_for(lock, limit, [this] { return state_->open; });
  }
  void Open() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->open = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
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
