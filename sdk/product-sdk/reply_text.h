// The text of a reply, held where it was read. A std::string that grows
// copies itself into a new buffer while the old one is still held, so a
// reply whose length is not known up front (one sent chunked) would need
// twice its size at the moment of a move. This text lives in a mapping of
// its own that the kernel moves to a larger range when it has to grow,
// without copying a byte, and whose pages are taken only as the text fills
// them: memory follows what has arrived, whatever room was made for it.
#ifndef DUX_SDK_REPLY_TEXT_H_
#define DUX_SDK_REPLY_TEXT_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace dux::sdk {

class ReplyText {
 public:
  ReplyText() = default;
  /// A copy of text.
  explicit ReplyText(std::string_view text) { *this = text; }
  ~ReplyText();
  ReplyText(ReplyText&& other) noexcept;
  ReplyText& operator=(ReplyText&& other) noexcept;
  ReplyText(const ReplyText&) = delete;
  ReplyText& operator=(const ReplyText&) = delete;
  /// A copy of text in place of what was held.
  ReplyText& operator=(std::string_view text);

  const char* data() const { return data_ != nullptr ? data_ : ""; }
  /// Writable up to capacity().
  char* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  operator std::string_view() const { return {data(), size_}; }
  /// Whether span lies within the text: only such a span may stay past the
  /// call that read it.
  bool Contains(std::string_view span) const {
    const std::less_equal<const char*> le;
    return le(data(), span.data()) && le(span.data() + span.size(), data() + size_);
  }

  /// Room for at least n bytes, the text kept; the text may move, so spans
  /// of it taken before are void. Throws std::bad_alloc when the room cannot
  /// be had, as any allocation does.
  void reserve(size_t n);
  /// The first n bytes of the room (n at most capacity()) are the text:
  /// what was written there, and zero bytes where nothing was.
  void resize(size_t n);
  /// Gives back the room past the text.
  void shrink_to_fit();
  /// Drops the text and its room.
  void clear();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_REPLY_TEXT_H_
