/*
 * Implements contexts as chains of immutable State nodes. Each With call makes a child that holds
 * one addition and a pointer to its parent. Every query walks from the node up to the root.
 */
#include "product-sdk/call_context.h"

namespace dux::sdk {

const Err ErrContextCanceled = Errorf("context canceled");
const Err ErrContextDeadlineExceeded = Errorf("context deadline exceeded");

CallContext CallContext::Background() { return CallContext(std::make_shared<State>()); }

CallContext CallContext::WithDeadline(Clock::time_point d) const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  auto parent_deadline = Deadline();
  // Storing the earlier time keeps a child from extending its parent. For example, a parent due in
  // 5s and a d of 10s give 5s.
  s->deadline = parent_deadline && *parent_deadline < d ? *parent_deadline : d;
  return CallContext(std::move(s));
}

std::pair<CallContext, std::function<void()>> CallContext::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  s->cancelled = std::make_shared<std::atomic<bool>>(false);
  auto flag = s->cancelled;
  // The cancel function shares only the flag, so it stays callable after the context is gone.
  return {CallContext(std::move(s)), [flag] { flag->store(true); }};
}

CallContext CallContext::WithRecordReply(RecordReply* reply) const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  s->reply = reply;
  return CallContext(std::move(s));
}

RecordReply* CallContext::Reply() const {
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->reply != nullptr) return s->reply;
  }
  return nullptr;
}

Err CallContext::Done() const {
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    // Cancellation is checked along the whole chain before the deadline, so a context that is both
    // cancelled and expired reports ErrContextCanceled.
    if (s->cancelled && s->cancelled->load()) return ErrContextCanceled;
  }
  if (DeadlinePassed()) return ErrContextDeadlineExceeded;
  return nullptr;
}

std::optional<Clock::time_point> CallContext::Deadline() const {
  std::optional<Clock::time_point> best;
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->deadline && (!best || *s->deadline < *best)) best = s->deadline;
  }
  return best;
}

bool CallContext::DeadlinePassed() const {
  auto d = Deadline();
  return d && Clock::now() >= *d;
}

}  // namespace dux::sdk
