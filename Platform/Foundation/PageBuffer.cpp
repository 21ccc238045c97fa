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

constexpr std::size_t kLargePage = std::size_t{2} * 1024 * 1024;

// A buffer of a large page or more spans whole large pages, so that all of it can be given in
// them: the kernel gives a large page only where one fits whole and aligned in the mapping.
std::size_t roundCapacity(std::size_t bytes) {
    const std::size_t pages = roundToPages(bytes);
    return pages < kLargePage ? pages : (pages + kLargePage - 1) / kLargePage * kLargePage;
}

// New pages for a buffer of `bytes` (a capacity), starting on a large page's boundary when they
// span one. Reading a large list into small pages costs, in a virtual machine, several times
// what the reading itself does: each page is a fault of its own on its first touch.
void* mapPages(std::size_t bytes) {
    constexpr int kProtection = PROT_READ | PROT_WRITE;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (bytes < kLargePage) {
        return mmap(nullptr, bytes, kProtection, kFlags, -1, 0);
    }
    const std::size_t span = bytes + kLargePage;
    void* const mapped = mmap(nullptr, span, kProtection, kFlags, -1, 0);
    if (mapped == MAP_FAILED) {
        return MAP_FAILED;
    }
    auto* const raw = static_cast<char*>(mapped);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(raw);
    char* const aligned = raw + ((kLargePage - at % kLargePage) % kLargePage);
    if (aligned != raw) {
        munmap(raw, static_cast<std::size_t>(aligned - raw));
    }
    char* const end = aligned + bytes;
    if (end != raw + span) {
        munmap(end, static_cast<std::size_t>(raw + span - end));
    }
    // Asked for the whole buffer at once: asked for a part, the kernel cuts the mapping there,
    // and the large page across the cut is not given.
    madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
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
    const std::size_t wanted = roundCapacity(std::max(size_ + bytes, 2 * capacity_));
    void* moved = data_ == nullptr ? MAP_FAILED : mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED && wanted >= kLargePage) {
        // Where it moved, the kernel places a mapping of whole large pages on their boundary
        // (Linux 6.7 on); asked for the whole, as mapPages does.
        madvise(moved, wanted, MADV_HUGEPAGE);
    }
    if (moved == MAP_FAILED) {
        // mremap moves one mapping only, and preparePages may have cut the buffer in two (large
        // pages asked for a part of it): such a buffer is copied to new pages instead.
        moved = mapPages(wanted);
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
