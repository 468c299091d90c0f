// A call context: the caller's deadline and cancellation, handed down to
// every request function.
#ifndef DUX_SDK_CALL_CONTEXT_H_
#define DUX_SDK_CALL_CONTEXT_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "product-sdk/errors.h"

namespace dux::sdk {

using Clock = std::chrono::steady_clock;

class RecordReply;

/// "context canceled" and "context deadline exceeded".
extern const Err ErrContextCanceled;
extern const Err ErrContextDeadlineExceeded;

/// now + t, saturating: a time-out too large to add is no bound at all
/// rather than a deadline that has already passed.
inline Clock::time_point DeadlineAfter(Clock::duration t) {
  const Clock::time_point now = Clock::now();
  return t > Clock::time_point::max() - now ? Clock::time_point::max() : now + t;
}

class CallContext {
 public:
  /// No deadline, never cancelled.
  static CallContext Background();

  /// A child bounded by the earlier of its parent's deadline and d.
  CallContext WithDeadline(Clock::time_point d) const;
  /// A time-out too large for the clock saturates to no practical bound.
  CallContext WithTimeout(Clock::duration t) const { return WithDeadline(DeadlineAfter(t)); }
  /// A child with a cancel function; calling it more than once is harmless.
  std::pair<CallContext, std::function<void()>> WithCancel() const;
  /// A child whose calls hand the record the reply is armed for to it (see
  /// RecordReply): for a caller that only prints that record.
  CallContext WithRecordReply(RecordReply* reply) const;
  /// The nearest reply along the chain, if any.
  RecordReply* Reply() const;

  /// Null while the context is live, else ErrContextCanceled or
  /// ErrContextDeadlineExceeded.
  Err Done() const;
  /// The effective deadline (the earliest along the chain), if any.
  std::optional<Clock::time_point> Deadline() const;
  bool DeadlinePassed() const;

 private:
  struct State {
    std::shared_ptr<const State> parent;
    std::optional<Clock::time_point> deadline;
    std::shared_ptr<std::atomic<bool>> cancelled;
    RecordReply* reply = nullptr;
  };
  explicit CallContext(std::shared_ptr<const State> s) : state_(std::move(s)) {}
  std::shared_ptr<const State> state_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_CALL_CONTEXT_H_
