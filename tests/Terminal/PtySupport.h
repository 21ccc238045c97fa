#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ptysupport {

// A pseudo-terminal of a given size: the program under test draws on the slave side, the test
// reads what it drew and types on the master side.
class Pty {
  public:
    Pty(int columns, int rows) {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() {
        closeMaster();
        if (slave_ >= 0) {
            close(slave_);
        }
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }

    void closeMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    void resize(int columns, int rows) {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // Types bytes as the terminal would send them, and waits until the slave side can read them.
    void type(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n <= 0) {
                throw std::runtime_error("cannot type on the pty");
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, 5000);
    }

    // Everything written on the slave side since the last call. A marker written after it comes
    // back in order, so the read ends exactly there, without guessing at delays.
    std::string takeOutput() {
        static constexpr std::string_view marker = "<<pty-marker>>";
        if (write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
            throw std::runtime_error("cannot write the marker");
        }
        readUntil(marker);
        size_t at = buffer_.find(marker);
        std::string out = buffer_.substr(0, at);
        buffer_.erase(0, at + marker.size());
        return out;
    }

    // Reads what is there now and whatever comes within `ms` milliseconds of quiet.
    std::string drain(int ms) {
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0 || !readSome()) {
                break;
            }
        }
        std::string out;
        out.swap(buffer_);
        return out;
    }

    struct termios slaveModes() const {
        struct termios modes {};
        tcgetattr(slave_, &modes);
        return modes;
    }

  private:
    bool readSome() {
        char chunk[4096];
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    void readUntil(std::string_view marker) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (buffer_.find(marker) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the pty output never showed the marker");
            }
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                readSome();
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string buffer_;
};

inline bool sameModes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace ptysupport
