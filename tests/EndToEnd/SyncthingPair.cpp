#include "SyncthingPair.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

#include "tests/Support/Support.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kFolderId = "cestovo";

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void sleepMs(int ms) {
    poll(nullptr, 0, ms);
}

// Ports free on 127.0.0.1 now: all held open together so that no two are the same, then let go
// for the instances to take. Another program could take one in between; on a test machine that
// is rare, and the instance's log then says so.
std::vector<int> freePorts(size_t count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    for (size_t i = 0; i < count; ++i) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ports.push_back(0);
        } else {
            ports.push_back(ntohs(address.sin_port));
        }
        sockets.push_back(s);
    }
    for (int s : sockets) {
        if (s >= 0) {
            close(s);
        }
    }
    return ports;
}

std::string randomKey() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string key;
    for (int i = 0; i < 32; ++i) {
        key += alphabet[pick(random)];
    }
    return key;
}

std::string tail(const std::string& text, size_t size) {
    return text.size() <= size ? text : "..." + text.substr(text.size() - size);
}

// A child of this process with the given environment, its output into `logFile`. It is put in a
// process group of its own and killed by the kernel if this process dies first, so that a test
// that crashes or is killed by ctest's timeout leaves no instance behind.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& logFile) {
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || null < 0) {
        if (log >= 0) {
            close(log);
        }
        if (null >= 0) {
            close(null);
        }
        return -1;
    }
    std::vector<std::string> a = args;
    std::vector<std::string> e = environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& s : a) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    for (std::string& s : e) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after a fork of a program that may have threads.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(log);
    close(null);
    return pid;
}

// The processes that descend from `pid`, children first.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent) of every process
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(proc)) {
        const int p = std::atoi(entry->d_name);
        if (p <= 0) {
            continue;
        }
        const std::string stat =
            support::readFile(std::string("/proc/") + entry->d_name + "/stat").value_or("");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        parents.emplace_back(p, parent);
    }
    closedir(proc);
    for (size_t i = 0; i <= found.size(); ++i) {
        const pid_t of = i == 0 ? pid : found[i - 1];
        for (const auto& [p, parent] : parents) {
            if (parent == of) {
                found.push_back(p);
            }
        }
    }
    return found;
}

bool running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
           info.si_pid == 0;
}

}  // namespace

std::optional<std::string> SyncthingPair::binary() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/syncthing";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

SyncthingPair::SyncthingPair(Device a, Device b) {
    a_.device = std::move(a);
    a_.name = "A";
    b_.device = std::move(b);
    b_.name = "B";
}

SyncthingPair::~SyncthingPair() {
    stop();
}

bool SyncthingPair::generate(Instance& instance, std::string* why) {
    std::filesystem::create_directories(instance.device.home);
    // The shared folder as Cestovo makes it, with the marker that Syncthing puts into a folder
    // when it is added: without the marker an instance refuses to sync it.
    std::filesystem::create_directories(instance.device.folder + "/.stfolder");
    chmod(instance.device.folder.c_str(), 0700);
    const pid_t pid = spawn({*binary(), "generate", "--home=" + instance.config(),
                             "--no-default-folder", "--skip-port-probing"},
                            {"HOME=" + instance.device.home, "STNOUPGRADE=1"}, instance.logFile());
    const std::optional<int> status =
        pid > 0 ? support::waitForChild(pid, support::kUsualDeadline, "syncthing generate")
                : std::nullopt;
    const std::string config = support::readFile(instance.config() + "/config.xml").value_or("");
    static const std::regex device(R"re(<device id="([A-Z0-9-]+)")re");
    std::smatch m;
    if (!status || *status != 0 || !std::regex_search(config, m, device)) {
        *why = "syncthing generate failed for " + instance.name + ":\n" +
               tail(support::readFile(instance.logFile()).value_or(""), 2000);
        return false;
    }
    instance.id = m[1];
    instance.apiKey = randomKey();
    return true;
}

// The whole configuration, written over the one generate made (its keys are kept). Every element
// that matters is given, since one left out takes the zero value, not the default (a folder
// without maxConflicts would keep no conflict copy at all). Only A is given the other's address
// and dials: when both dial at once, as both do on a resume, each instance can sit waiting for
// the hello of a connection whose other end is queued behind the other instance's own wait, and
// neither connects until a timeout of about 20 s.
void SyncthingPair::writeConfig(const Instance& self, const Instance& other, bool dials) const {
    std::ostringstream x;
    x << "<configuration version=\"36\">\n"
      << "  <folder id=\"" << kFolderId << "\" label=\"Cestovo\" path=\"" << self.device.folder
      << "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\""
      << " fsWatcherDelayS=\"1\" ignorePerms=\"false\" autoNormalize=\"true\">\n"
      << "    <filesystemType>basic</filesystemType>\n"
      << "    <device id=\"" << self.id << "\"></device>\n"
      << "    <device id=\"" << other.id << "\"></device>\n"
      << "    <minDiskFree unit=\"%\">0</minDiskFree>\n"
      << "    <versioning></versioning>\n"
      << "    <order>random</order>\n"
      << "    <maxConflicts>10</maxConflicts>\n"
      << "    <weakHashThresholdPct>25</weakHashThresholdPct>\n"
      << "    <markerName>.stfolder</markerName>\n"
      << "    <maxConcurrentWrites>2</maxConcurrentWrites>\n"
      << "  </folder>\n"
      << "  <device id=\"" << self.id << "\" name=\"" << self.name
      << "\" compression=\"metadata\" introducer=\"false\">\n"
      << "    <address>dynamic</address>\n"
      << "  </device>\n"
      << "  <device id=\"" << other.id << "\" name=\"" << other.name
      << "\" compression=\"metadata\" introducer=\"false\">\n"
      << "    <address>"
      << (dials ? "tcp://127.0.0.1:" + std::to_string(other.listenPort) : "dynamic")
      << "</address>\n"
      << "    <autoAcceptFolders>false</autoAcceptFolders>\n"
      << "  </device>\n"
      << "  <gui enabled=\"true\" tls=\"false\">\n"
      << "    <address>127.0.0.1:" << self.guiPort << "</address>\n"
      << "    <apikey>" << self.apiKey << "</apikey>\n"
      << "  </gui>\n"
      << "  <options>\n"
      << "    <listenAddress>tcp://127.0.0.1:" << self.listenPort << "</listenAddress>\n"
      << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
      << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
      << "    <relaysEnabled>false</relaysEnabled>\n"
      << "    <natEnabled>false</natEnabled>\n"
      << "    <urAccepted>-1</urAccepted>\n"
      << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
      << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
      << "    <startBrowser>false</startBrowser>\n"
      << "    <announceLANAddresses>false</announceLANAddresses>\n"
      << "    <reconnectionIntervalS>5</reconnectionIntervalS>\n"
      << "    <progressUpdateIntervalS>5</progressUpdateIntervalS>\n"
      << "    <keepTemporariesH>24</keepTemporariesH>\n"
      << "    <setLowPriority>false</setLowPriority>\n"
      << "    <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n"
      << "  </options>\n"
      << "</configuration>\n";
    support::writeFile(self.config() + "/config.xml", x.str(), 0600);
}

bool SyncthingPair::launch(Instance& instance, std::string* why) {
    // A clean environment: no proxy of the test machine's, no upgrade check, and the hashing
    // routine named so that the start does not first time each one. Even with --no-restart,
    // serve runs a monitor that starts the real instance as a child in a process group of its
    // own, which the kernel would not kill with the test; STMONITORED (what the monitor tells
    // that child) makes it run as one process, which the test owns.
    instance.pid = spawn({*binary(), "serve", "--home=" + instance.config(), "--no-browser",
                          "--no-restart", "--no-upgrade", "--no-default-folder", "--logflags=4"},
                         {"HOME=" + instance.device.home, "STNOUPGRADE=1", "STNORESTART=1",
                          "STNODEFAULTFOLDER=1", "STHASHING=standard", "STMONITORED=yes"},
                         instance.logFile());
    if (instance.pid <= 0) {
        *why = "could not start syncthing for " + instance.name;
        return false;
    }
    if (!waitAnswering(instance, 20)) {
        *why = "syncthing " + instance.name +
               " did not answer on 127.0.0.1:" + std::to_string(instance.guiPort) + "\n" + logs();
        return false;
    }
    return true;
}

bool SyncthingPair::waitAnswering(const Instance& instance, double seconds) const {
    const auto deadline = after(seconds);
    while (Clock::now() < deadline) {
        if (!running(instance.pid)) {
            return false;
        }
        if (rest(instance, "GET", "/rest/system/ping", 2).status == 200) {
            return true;
        }
        sleepMs(50);
    }
    return false;
}

bool SyncthingPair::start(double seconds, std::string* why) {
    std::string ignored;
    why = why != nullptr ? why : &ignored;
    if (!binary()) {
        *why = "syncthing is not installed";
        return false;
    }
    if (!generate(a_, why) || !generate(b_, why)) {
        return false;
    }
    const std::vector<int> ports = freePorts(4);
    a_.guiPort = ports[0];
    a_.listenPort = ports[1];
    b_.guiPort = ports[2];
    b_.listenPort = ports[3];
    writeConfig(a_, b_, true);
    writeConfig(b_, a_, false);
    // B listens before A starts: A's first dial then finds it, and nobody waits for a redial.
    if (!launch(b_, why) || !launch(a_, why)) {
        return false;
    }
    if (!waitConnected(seconds)) {
        *why = "the two instances did not connect\n" + logs();
        return false;
    }
    return true;
}

bool SyncthingPair::connected() const {
    for (const auto& [self, other] : {std::pair{&a_, &b_}, std::pair{&b_, &a_}}) {
        nlohmann::json reply = nlohmann::json::parse(
            rest(*self, "GET", "/rest/system/connections").body, nullptr, false);
        if (reply.is_discarded() || !reply["connections"][other->id].value("connected", false)) {
            return false;
        }
    }
    return true;
}

bool SyncthingPair::waitConnected(double seconds) const {
    const auto deadline = after(seconds);
    while (!connected()) {
        if (Clock::now() > deadline) {
            return false;
        }
        sleepMs(50);
    }
    return true;
}

bool SyncthingPair::pauseOrResume(const char* verb, std::string* why) {
    for (const auto& [self, other] : {std::pair{&a_, &b_}, std::pair{&b_, &a_}}) {
        Reply reply =
            rest(*self, "POST", std::string("/rest/system/") + verb + "?device=" + other->id);
        if (reply.status != 200) {
            *why = std::string(verb) + " on " + self->name + " answered " +
                   std::to_string(reply.status) + ": " + reply.body;
            return false;
        }
    }
    return true;
}

bool SyncthingPair::pause(std::string* why) {
    std::string ignored;
    why = why != nullptr ? why : &ignored;
    if (!pauseOrResume("pause", why)) {
        return false;
    }
    // Paused means the connection is closed on both ends.
    const auto deadline = after(10);
    for (;;) {
        bool anyConnected = false;
        for (const auto& [self, other] : {std::pair{&a_, &b_}, std::pair{&b_, &a_}}) {
            nlohmann::json reply = nlohmann::json::parse(
                rest(*self, "GET", "/rest/system/connections").body, nullptr, false);
            anyConnected = anyConnected || reply.is_discarded() ||
                           reply["connections"][other->id].value("connected", false);
        }
        if (!anyConnected) {
            return true;
        }
        if (Clock::now() > deadline) {
            *why = "still connected after the pause\n" + logs();
            return false;
        }
        sleepMs(50);
    }
}

bool SyncthingPair::resume(std::string* why) {
    std::string ignored;
    why = why != nullptr ? why : &ignored;
    if (!pauseOrResume("resume", why)) {
        return false;
    }
    // A redial waits at most the reconnection interval (5 s, the least Syncthing takes).
    if (!waitConnected(15)) {
        *why = "not connected again after the resume\n" + logs();
        return false;
    }
    return true;
}

bool SyncthingPair::settled(std::string* seen) const {
    std::ostringstream said;
    bool ok = true;
    std::array<nlohmann::json, 2> status;
    int i = 0;
    for (const auto& [self, other] : {std::pair{&a_, &b_}, std::pair{&b_, &a_}}) {
        nlohmann::json s = nlohmann::json::parse(
            rest(*self, "GET", std::string("/rest/db/status?folder=") + kFolderId).body, nullptr,
            false);
        nlohmann::json c = nlohmann::json::parse(
            rest(*self, "GET",
                 std::string("/rest/db/completion?folder=") + kFolderId + "&device=" + other->id)
                .body,
            nullptr, false);
        said << self->name << " status " << (s.is_discarded() ? "none" : s.dump()) << "\n"
             << self->name << " sees " << other->name << " "
             << (c.is_discarded() ? "none" : c.dump()) << "\n";
        if (s.is_discarded() || c.is_discarded()) {
            ok = false;
            ++i;
            continue;
        }
        ok = ok && s.value("state", "") == "idle" && s.value("needTotalItems", -1) == 0 &&
             s.value("pullErrors", -1) == 0 && c.value("completion", 0.0) == 100.0 &&
             c.value("needItems", -1) == 0 && c.value("needDeletes", -1) == 0;
        status[static_cast<size_t>(i++)] = s;
    }
    if (ok) {
        for (const char* key : {"globalBytes", "globalTotalItems", "globalDeleted"}) {
            ok = ok && status[0].value(key, -1) == status[1].value(key, -2);
        }
    }
    *seen = said.str();
    return ok;
}

bool SyncthingPair::waitInSync(double seconds, std::string* why) const {
    std::string ignored;
    why = why != nullptr ? why : &ignored;
    const auto deadline = after(seconds);
    // The scan returns once it is done: what the folder holds now is in the index.
    for (const Instance* self : {&a_, &b_}) {
        Reply reply =
            rest(*self, "POST", std::string("/rest/db/scan?folder=") + kFolderId, seconds);
        if (reply.status != 200) {
            *why = "the scan on " + self->name + " answered " + std::to_string(reply.status) +
                   ": " + reply.body;
            return false;
        }
    }
    // Twice in a row, a moment apart: one side may have pulled and not yet told the other.
    std::string seen;
    int inARow = 0;
    while (inARow < 2) {
        inARow = settled(&seen) ? inARow + 1 : 0;
        if (inARow < 2 && Clock::now() > deadline) {
            *why = "not in sync after " + std::to_string(seconds) + " s:\n" + seen;
            return false;
        }
        sleepMs(100);
    }
    return true;
}

std::set<std::string> SyncthingPair::namesCarried(std::string* why) const {
    std::set<std::string> names;
    for (const Instance* self : {&a_, &b_}) {
        Reply reply = rest(*self, "GET", "/rest/events?since=0&timeout=1");
        nlohmann::json events = nlohmann::json::parse(reply.body, nullptr, false);
        if (!events.is_array()) {
            if (why != nullptr) {
                *why += "no events from " + self->name + ": " + std::to_string(reply.status) + " " +
                        reply.body + "\n";
            }
            continue;
        }
        for (const nlohmann::json& event : events) {
            const std::string type = event.value("type", "");
            const nlohmann::json& data = event["data"];
            if (type == "LocalIndexUpdated" && data.contains("filenames")) {
                for (const nlohmann::json& name : data["filenames"]) {
                    names.insert(name.get<std::string>());
                }
            } else if (type == "ItemFinished" || type == "ItemStarted") {
                names.insert(data.value("item", ""));
            }
        }
    }
    return names;
}

bool SyncthingPair::indexKnows(const std::string& name) const {
    for (const Instance* self : {&a_, &b_}) {
        std::string encoded;
        for (unsigned char c : name) {
            if (std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_') {
                encoded += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                encoded += hex;
            }
        }
        Reply reply = rest(*self, "GET",
                           std::string("/rest/db/file?folder=") + kFolderId + "&file=" + encoded);
        if (reply.status != 404) {
            return true;  // known, or no clear answer: never taken for "not known"
        }
    }
    return false;
}

void SyncthingPair::stop() {
    std::vector<pid_t> others;
    for (Instance* self : {&a_, &b_}) {
        if (self->pid > 0) {
            const std::vector<pid_t> below = descendants(self->pid);
            others.insert(others.end(), below.begin(), below.end());
            kill(self->pid, SIGTERM);
        }
    }
    for (Instance* self : {&a_, &b_}) {
        if (self->pid <= 0) {
            continue;
        }
        if (!support::waitUntilEnded(self->pid, std::chrono::seconds(5))) {
            std::fprintf(stderr, "syncthing %s (pid %d) outlived SIGTERM: killed\n",
                         self->name.c_str(), static_cast<int>(self->pid));
        }
        // The whole group, while its leader is not yet reaped and the id cannot be reused.
        kill(-self->pid, SIGKILL);
        support::waitForChild(self->pid, std::chrono::seconds(5), "syncthing");
        self->pid = -self->pid;  // remembered for pids(), never signalled again
    }
    // A process that an instance started and that outlived it (the parent gone, no one reaps
    // it but init): killed by its id, which was read while its parent still held it.
    for (pid_t pid : others) {
        kill(pid, SIGKILL);
    }
}

std::vector<pid_t> SyncthingPair::pids() const {
    std::vector<pid_t> all;
    for (const Instance* self : {&a_, &b_}) {
        if (self->pid != -1 && self->pid != 0) {
            all.push_back(self->pid > 0 ? self->pid : -self->pid);
        }
    }
    return all;
}

std::vector<pid_t> SyncthingPair::processesNaming(const std::string& text) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        const std::string base = std::string("/proc/") + entry->d_name;
        struct stat info {};
        if (stat(base.c_str(), &info) != 0 || info.st_uid != getuid()) {
            continue;
        }
        std::string line = support::readFile(base + "/cmdline").value_or("");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

std::vector<std::string> SyncthingPair::socketsOffLoopback() const {
    std::set<std::string> inodes;
    for (const Instance* self : {&a_, &b_}) {
        if (self->pid <= 0) {
            continue;
        }
        std::vector<pid_t> all = descendants(self->pid);
        all.push_back(self->pid);
        for (pid_t pid : all) {
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
            std::error_code error;
            for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
                const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
                if (target.starts_with("socket:[")) {
                    inodes.insert(target.substr(8, target.size() - 9));
                }
            }
        }
    }
    // Addresses as /proc/net writes them: 127.0.0.1 in IPv4, and ::1 or ::ffff:127.0.0.1 in
    // IPv6, each 32-bit word in the host's order (little-endian here); the port after ':'.
    auto loopback = [](const std::string& address) {
        const std::string host = address.substr(0, address.find(':'));
        return host == "0100007F" || host == "00000000000000000000000001000000" ||
               host == "0000000000000000FFFF00000100007F";
    };
    std::vector<std::string> off;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
        std::istringstream lines(support::readFile(std::string("/proc/net/") + table).value_or(""));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid >> timeout >> inode) ||
                inodes.count(inode) == 0) {
                continue;
            }
            const bool remoteNone = remote.find_first_not_of("0:") == std::string::npos;
            if (!loopback(local) || (!remoteNone && !loopback(remote))) {
                off.push_back(std::string(table) + ": " + line);
            }
        }
    }
    return off;
}

std::string SyncthingPair::logs() const {
    std::string text;
    for (const Instance* self : {&a_, &b_}) {
        text += "--- syncthing " + self->name + " (" + self->logFile() + "):\n" +
                tail(support::readFile(self->logFile()).value_or("(no log)"), 4000) + "\n";
    }
    return text;
}

SyncthingPair::Reply SyncthingPair::rest(const Instance& instance, const std::string& method,
                                         const std::string& target, double seconds) const {
    Reply reply;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return reply;
    }
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(limit.tv_sec)) * 1e6);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(instance.guiPort));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return reply;
    }
    // HTTP/1.0: the server closes the connection after its answer, which ends the read.
    const std::string request =
        method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(instance.guiPort) +
        "\r\nX-API-Key: " + instance.apiKey + "\r\nContent-Length: 0\r\n\r\n";
    if (send(s, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        close(s);
        return reply;
    }
    std::string answer;
    const auto deadline = after(seconds);
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR) || Clock::now() > deadline) {
            break;
        }
    }
    close(s);
    static const std::regex statusLine(R"(^HTTP/1\.[01] (\d{3}))");
    std::smatch m;
    const size_t bodyAt = answer.find("\r\n\r\n");
    if (bodyAt == std::string::npos || !std::regex_search(answer, m, statusLine)) {
        return reply;
    }
    reply.status = std::atoi(m[1].str().c_str());
    reply.body = answer.substr(bodyAt + 4);
    return reply;
}

}  // namespace e2e
