/*
 * Describes the machine the program runs on: its name is the host name, and its identifier is 16
 * hexadecimal digits hashed from the machine identifier file (or the host name) together with the
 * store path. One device is built on first use.
 */
#include "Platform/UIKit/UIDevice.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "Platform/Foundation/FileSystem.h"

namespace {

std::string firstLineOf(const char* path) {
    // A missing or unreadable file gives an empty line, which sends the constructor to its next
    // source.
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back, so the name always ends in a zero byte even when it is truncated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

// FNV-1a: short, and the same on every machine.
uint64_t hashOf(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

const UIDevice& UIDevice::currentDevice() {
    static const UIDevice device;
    return device;
}

UIDevice::UIDevice() : name_(hostName()) {
    std::string machine = firstLineOf("/etc/machine-id");
    if (machine.empty()) {
        machine = firstLineOf("/var/lib/dbus/machine-id");
    }
    if (machine.empty()) {
        machine = name_;  // a machine without an identifier is told apart by its name
    }
    std::ostringstream hex;
    // Width and fill pad the hash to 16 digits: a hash of 0xabc is written as 0000000000000abc.
    hex.width(16);
    hex.fill('0');
    // The store path is hashed in, so two stores on one machine get different identifiers.
    hex << std::hex << hashOf(machine + '\n' + FileSystem::storePath());
    identifier_ = hex.str();
}
