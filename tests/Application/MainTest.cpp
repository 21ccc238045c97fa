// The entry point hands back the status with which the start ended.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/Application/AppTestSupport.h"

extern char** environ;

namespace apptest {
namespace {

#ifdef CESTOVO_BINARY

using MainTest = AppTest;

// Started without a terminal, the launcher refuses the start with status 2 before anything else
// happens; main returns that status unchanged and the store is never made.
TEST_F(MainTest, TheStatusOfARefusedStartIsTheExitStatus) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: no controlling terminal to find.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char binary[] = CESTOVO_BINARY;
    char* argv[] = {binary, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary, &actions, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "cestovo did not end without a terminal";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(storePath()), std::nullopt);
}

#endif

}  // namespace
}  // namespace apptest
