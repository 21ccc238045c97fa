#include "Platform/Foundation/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::size_t pageSize() {
    static const std::size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

std::size_t roundToPages(std::size_t bytes) {
    const std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

}  // namespace

void preparePages(void* data, std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    // The pages that hold any of the bytes: populating a page changes nothing in it.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = start / pageSize() * pageSize();
    const std::uintptr_t last = roundToPages(start + bytes);
    void* const pages = reinterpret_cast<void*>(first);
    // Large pages where the kernel has them: a list of a million entries then takes a few
    // dozen faults instead of tens of thousands. Not worth it below the size of one.
    constexpr std::size_t kLargePage = std::size_t{2} * 1024 * 1024;
    if (last - first >= kLargePage) {
        madvise(pages, last - first, MADV_HUGEPAGE);
    }
    // Linux 5.14 and later; an older kernel says EINVAL and the pages come on first touch.
    madvise(pages, last - first, MADV_POPULATE_WRITE);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer() {
    release();
}

void PageBuffer::release() {
    if (data_ != nullptr) {
        munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

char* PageBuffer::reserveMore(std::size_t bytes) {
    if (capacity_ - size_ >= bytes) {
        return data_ + size_;
    }
    if (bytes > (std::size_t{1} << 46) - size_) {
        throw std::bad_alloc();
    }
    // Doubling keeps the number of moves small; the pages not yet written are free.
    const std::size_t wanted = roundToPages(std::max(size_ + bytes, 2 * capacity_));
    void* moved = data_ == nullptr ? MAP_FAILED : mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        // mremap moves one mapping only, and preparePages may have cut the buffer in two (large
        // pages asked for a part of it): such a buffer is copied to new pages instead.
        moved = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved == MAP_FAILED) {
            throw std::bad_alloc();
        }
        if (data_ != nullptr) {
            std::memcpy(moved, data_, size_);
            munmap(data_, capacity_);
        }
    }
    data_ = static_cast<char*>(moved);
    capacity_ = wanted;
    return data_ + size_;
}

void PageBuffer::append(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    std::memcpy(reserveMore(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
}

void PageBuffer::truncate(std::size_t bytes) {
    if (bytes >= size_) {
        return;
    }
    size_ = bytes;
    const std::size_t keep = roundToPages(std::max<std::size_t>(bytes, 1));
    if (keep < capacity_ && mremap(data_, capacity_, keep, 0) != MAP_FAILED) {
        capacity_ = keep;
    }
}
