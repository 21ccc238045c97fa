#pragma once

#include <string>

// The device the application runs on. A phone holds one copy of an application's data; a machine
// here may hold several, one per data folder, and a list may be kept on several machines at once.
// The identifier tells each copy apart: it is made from the machine's own identifier
// (/etc/machine-id) and the folder the list is stored in, so that two copies, on two machines or
// in two folders of one, never share it, and one copy keeps it from start to start.
class UIDevice {
  public:
    static const UIDevice& currentDevice();

    // The host name, as a phone's name names it to its owner.
    const std::string& name() const { return name_; }
    // Sixteen hexadecimal digits.
    const std::string& identifierForVendor() const { return identifier_; }

  private:
    UIDevice();

    std::string name_;
    std::string identifier_;
};
