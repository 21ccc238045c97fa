#pragma once

#include <cstddef>
#include <string_view>

// Makes the pages under [data, data + bytes) ready to be written, in one call to the kernel, and
// in large pages where the range spans some. A page is otherwise given on its first touch, one
// fault at a time, and in a virtual machine a fault costs about as much as writing the page ten
// times over: reading a large list would spend most of its time there. Only for memory that is
// about to be written whole; where the kernel cannot do it, the pages come on first touch.
void preparePages(void* data, std::size_t bytes);

// A growable run of bytes taken straight from the kernel's pages. Growing moves the pages rather
// than copying them, so a buffer the size of a whole stored list never exists twice while it
// grows (unless preparePages cut it in two, when it is copied once), and pages that are reserved
// but never written cost no memory. Given back whole when the
// buffer goes. Running out of address space throws std::bad_alloc, as the standard containers do.
class PageBuffer {
  public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    ~PageBuffer();

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    // Bytes that can be written after the end without growing.
    std::size_t spare() const { return capacity_ - size_; }

    // Room for at least `bytes` more after the end; returns where they go. Reserving far more
    // than is written costs address space only.
    char* reserveMore(std::size_t bytes);
    // Takes `bytes` written at the end into the buffer.
    void grow(std::size_t bytes) { size_ += bytes; }
    void append(std::string_view bytes);
    // Forgets the bytes, keeping the pages for the next use.
    void clear() { size_ = 0; }
    // Keeps the first `bytes` and gives the pages after them back.
    void truncate(std::size_t bytes);
    // Keeps the first `bytes` and the pages after them, for what is written next: a buffer in
    // large pages is not cut into small ones, which would make writing it slower from then on.
    void shorten(std::size_t bytes) { size_ = bytes < size_ ? bytes : size_; }

  private:
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
