#pragma once

// Two Syncthing instances on this machine that share one folder between them over loopback only,
// as two devices of a household would share Cestovo's store folder. Each instance keeps its keys,
// configuration, database and log in a home of its own; both listen on 127.0.0.1 at ports chosen
// free at run time, and A is given B's address (tcp://127.0.0.1:PORT) and dials it, so that no
// discovery is needed: global and local discovery, relays, NAT traversal, usage reports, crash
// reports and upgrade checks are all off. The folder's watcher waits 1 s, as the sharing steps
// recommend, and a rescan comes only once an hour, so that a change arrives through the watcher or
// not at all.
//
// The test drives them through their REST interface (with the API key it wrote into each
// configuration): it waits for the connection, pauses and resumes the devices, and waits until
// both hold the same version of every file. Both processes are stopped with the object, whatever
// happened before, and die with the test process if that ends first.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace e2e {

class SyncthingPair {
  public:
    // The syncthing program on PATH, or nothing when it is not installed.
    static std::optional<std::string> binary();

    // One device: the folder it shares and the home where its own files go (made if missing).
    struct Device {
        std::string folder;
        std::string home;
    };
    // Nothing runs until start().
    SyncthingPair(Device a, Device b);
    ~SyncthingPair();
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    // Writes both configurations, starts both instances and waits until they are connected.
    // False, with the reason and the instances' logs in `why`, when that took over `seconds`.
    bool start(double seconds, std::string* why);
    // Both see the other as connected.
    bool connected() const;
    bool waitConnected(double seconds) const;

    // Each device pauses the other (nothing is exchanged any more), or resumes it.
    bool pause(std::string* why);
    bool resume(std::string* why);

    // Scans both folders now (a change not yet seen by the watcher is taken in), then waits until
    // each instance is idle, needs nothing, knows that the other has everything, and both agree on
    // the folder's whole content. False, with what was last seen, when `seconds` pass first.
    bool waitInSync(double seconds, std::string* why) const;

    // Every file name that either instance put into its index from its folder or pulled into it
    // from the other, as their event logs tell. The events kept are the last thousand: enough for
    // a test's few changes.
    std::set<std::string> namesCarried(std::string* why) const;
    // Whether either instance's index knows `name` at all, even as a deleted file: a file that
    // was ever announced to the other device is known there for good.
    bool indexKnows(const std::string& name) const;

    // Stops both (SIGTERM, SIGKILL for one that lingers) and reaps them; done by the destructor
    // too. Safe to call twice.
    void stop();
    // The process ids started, whether or not they still run.
    std::vector<pid_t> pids() const;

    // The processes of this user whose command line holds `text`: after stop(), none should be
    // left that name either home.
    static std::vector<pid_t> processesNaming(const std::string& text);

    // The internet sockets of both instances that are bound to, or talk with, anything but
    // 127.0.0.1 (one line each, as /proc/net lists it): none while loopback alone is used.
    std::vector<std::string> socketsOffLoopback() const;

    // The end of both instances' logs, for a failure's message.
    std::string logs() const;

  private:
    struct Instance {
        Device device;
        std::string name;
        std::string id;  // the device ID that generate made
        std::string apiKey;
        int guiPort = 0;
        int listenPort = 0;
        pid_t pid = -1;
        std::string config() const { return device.home + "/config"; }
        std::string logFile() const { return device.home + "/syncthing.log"; }
    };
    struct Reply {
        int status = 0;  // 0: no answer
        std::string body;
    };
    Reply rest(const Instance& instance, const std::string& method, const std::string& target,
               double seconds = 10) const;
    bool generate(Instance& instance, std::string* why);
    void writeConfig(const Instance& self, const Instance& other, bool dials) const;
    bool launch(Instance& instance, std::string* why);
    bool waitAnswering(const Instance& instance, double seconds) const;
    bool pauseOrResume(const char* verb, std::string* why);
    bool settled(std::string* seen) const;

    Instance a_;
    Instance b_;
};

}  // namespace e2e
