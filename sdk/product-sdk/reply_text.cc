#include "product-sdk/reply_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace dux::sdk {
namespace {

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// n rounded up to whole pages; 0 for a size no address space holds.
size_t WholePages(size_t n) {
  const size_t page = PageSize();
  return n > SIZE_MAX - (page - 1) ? 0 : (n + page - 1) / page * page;
}

// A mapping that cannot be had is an allocation that failed: the new
// handler has its say (it may let go of memory held back for the purpose)
// and the mapping is tried again, as operator new does.
template <class Map>
char* MapOrThrow(Map map) {
  for (;;) {
    void* p = map();
    if (p != MAP_FAILED) return static_cast<char*>(p);
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

ReplyText::~ReplyText() { clear(); }

ReplyText::ReplyText(ReplyText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ReplyText& ReplyText::operator=(ReplyText&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ReplyText& ReplyText::operator=(std::string_view text) {
  // Copied apart first: the text may be a span of this one.
  ReplyText copy;
  copy.reserve(text.size());
  if (!text.empty()) std::memcpy(copy.data(), text.data(), text.size());
  copy.resize(text.size());
  return *this = std::move(copy);
}

void ReplyText::reserve(size_t n) {
  if (n <= capacity_) return;
  const size_t want = WholePages(n);
  if (want == 0) throw std::bad_alloc();
  if (data_ == nullptr) {
    data_ =
        MapOrThrow([want] { return mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); });
  } else {
    // The kernel moves the pages themselves, when it has to move at all.
    data_ = MapOrThrow([this, want] { return mremap(data_, capacity_, want, MREMAP_MAYMOVE); });
  }
  capacity_ = want;
}

void ReplyText::resize(size_t n) { size_ = n <= capacity_ ? n : capacity_; }

void ReplyText::shrink_to_fit() {
  const size_t keep = WholePages(size_);
  if (keep >= capacity_) return;
  if (keep == 0) {
    clear();
    return;
  }
  munmap(data_ + keep, capacity_ - keep);
  capacity_ = keep;
}

void ReplyText::clear() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace dux::sdk
