// An HTTP client for the fuzz targets that reach the SDK through its service
// calls: every request gets one canned reply, no network involved.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "product-sdk/client.h"
#include "product-sdk/transport.h"

namespace dux::fuzz {

class TextBody : public sdk::BodyReader {
 public:
  explicit TextBody(std::string text) : text_(std::move(text)) {}
  Err Read(char* buf, size_t cap, size_t* got) override {
    *got = std::min(cap, text_.size() - at_);
    text_.copy(buf, *got, at_);
    at_ += *got;
    return nullptr;
  }
  Err Close() override { return nullptr; }

 private:
  std::string text_;
  size_t at_ = 0;
};

// Answers every request with one status and body.
class Answer : public sdk::HttpClient {
 public:
  int status = 200;
  std::string body;
  Err Send(sdk::HttpRequest&, std::unique_ptr<sdk::HttpResponse>* out) override {
    auto resp = std::make_unique<sdk::HttpResponse>();
    resp->status = status;
    resp->headers.Set("Content-Type", "application/json");
    resp->body = std::make_unique<TextBody>(body);
    *out = std::move(resp);
    return nullptr;
  }
};

// A client whose every request the answer takes.
inline std::unique_ptr<sdk::Client> ClientFor(std::shared_ptr<Answer> answer) {
  std::unique_ptr<sdk::Client> c;
  if (sdk::Client::NewWithPersonalAccessToken("http://127.0.0.1:1", "kx_fuzz", {sdk::WithHTTPClient(std::move(answer))},
                                              &c) != nullptr) {
    abort();
  }
  return c;
}

}  // namespace dux::fuzz
