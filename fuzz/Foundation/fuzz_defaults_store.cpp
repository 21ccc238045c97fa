// Any bytes in the defaults file give a store and never a crash. A file that is a JSON object of
// texts is read as exactly that object, left as it is by reading, and written back by
// synchronize byte for byte as nlohmann-json dumps it; anything else is moved aside whole, the
// store starts empty and the next synchronize writes a fresh file. nlohmann-json has the last word
// on what is readable, so the store's own fast reader is checked against it here too.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/NSUserDefaults.h"
#include "tests/Support/Support.h"

namespace {

std::string& dataFolder() {
    static std::string folder;
    return folder;
}
std::string& stateFolder() {
    static std::string folder;
    return folder;
}
std::string storeFolder() {
    return dataFolder() + "/cestovo";
}
std::string storeFile() {
    return storeFolder() + "/defaults.json";
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

using support::readFile;

void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
    support::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size), 0600);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

void emptyFolder(const std::string& folder) {
    for (const std::string& name : namesIn(folder)) {
        ::unlink((folder + "/" + name).c_str());
    }
}

// What the file says, when it is a JSON object of texts.
std::optional<std::map<std::string, std::string>> readable(const uint8_t* data, std::size_t size) {
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        values[key] = value.get<std::string>();
    }
    return values;
}

std::map<std::string, std::string> readBack(const std::vector<std::string>& keys) {
    NSUserDefaults::resetStandardUserDefaults();
    std::map<std::string, std::string> values;
    for (const std::string& key : keys) {
        if (std::optional<std::string> value =
                NSUserDefaults::standardUserDefaults().objectForKey(key)) {
            values[key] = *value;
        }
    }
    return values;
}

std::vector<std::string> keysOf(const std::map<std::string, std::string>& values) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : values) {
        keys.push_back(key);
    }
    return keys;
}

// The scratch folder goes when the run ends (not after a crash, when it may help to look).
// Memory-backed when it can be: every input is written, and a valid one synchronized.
const support::TemporaryFolder& scratchFolder() {
    static const support::TemporaryFolder folder("fuzz-store",
                                                 ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return folder;
}

}  // namespace

// The build lets undefined behaviour report and go on; here a report is a finding and stops the
// run, with the input saved.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    dataFolder() = scratchFolder() / "data";
    stateFolder() = scratchFolder() / "state";
    require(::mkdir(dataFolder().c_str(), 0700) == 0);
    require(::mkdir(storeFolder().c_str(), 0700) == 0);
    require(::mkdir(stateFolder().c_str(), 0700) == 0);
    setenv("XDG_DATA_HOME", dataFolder().c_str(), 1);
    setenv("XDG_STATE_HOME", stateFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    emptyFolder(storeFolder());
    emptyFolder(stateFolder() + "/cestovo");  // the log: one line for each unreadable file
    writeFile(storeFile(), data, size);
    NSUserDefaults::resetStandardUserDefaults();
    require(NSUserDefaults::storePath() == storeFile());

    const std::optional<std::map<std::string, std::string>> expected = readable(data, size);
    NSUserDefaults& store = NSUserDefaults::standardUserDefaults();
    const std::optional<std::string> products = store.objectForKey("productsDB");

    if (expected) {
        // Read as it is, and reading changes nothing on disk.
        require(readBack(keysOf(*expected)) == *expected);
        require(namesIn(storeFolder()) == std::vector<std::string>{"defaults.json"});
        const std::optional<std::string> onDisk = readFile(storeFile());
        require(onDisk && *onDisk == std::string(reinterpret_cast<const char*>(data), size));
        auto found = expected->find("productsDB");
        require(found == expected->end() ? !products : products && *products == found->second);

        // A change and a synchronize write the whole object, in nlohmann-json's compact form.
        std::map<std::string, std::string> changed = *expected;
        const std::string key =
            changed.empty() ? std::string("productsDB") : changed.begin()->first;
        changed[key] += "\tx";
        NSUserDefaults::standardUserDefaults().setObjectForKey(changed[key], key);
        require(NSUserDefaults::standardUserDefaults().synchronize());
        const std::optional<std::string> written = readFile(storeFile());
        require(written && *written == nlohmann::json(changed).dump());
        require(readBack(keysOf(changed)) == changed);
    } else {
        // Moved aside whole; the store starts empty and a synchronize makes a fresh file.
        require(!products);
        const std::vector<std::string> names = namesIn(storeFolder());
        require(names.size() == 1 && names[0].rfind("defaults.json.unreadable-", 0) == 0);
        const std::optional<std::string> aside = readFile(storeFolder() + "/" + names[0]);
        require(aside && *aside == std::string(reinterpret_cast<const char*>(data), size));
        store.setObjectForKey("1. Milk", "productsDB");
        require(store.synchronize());
        const std::optional<std::string> written = readFile(storeFile());
        require(written && *written == R"({"productsDB":"1. Milk"})");
    }
    NSUserDefaults::resetStandardUserDefaults();
    return 0;
}
