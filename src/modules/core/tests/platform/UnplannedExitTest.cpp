#include "platform/UnplannedExit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_platform_UnplannedExitTest {

namespace {

int g_report = -1;

void report(const std::string &line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(g_report, text.data(), text.size());
}

// A static that is made before the guard is armed: its destructor is one
// that the exit must not run.
struct Witness
{
    ~Witness() { report("static destroyed"); }
};

Witness &witness()
{
    static Witness w;
    return w;
}

// A static made after the guard was armed (a table first read by a job
// thread): the steps and that thread may still read it.
struct LateWitness
{
    ~LateWitness() { report("late static destroyed"); }
};

LateWitness &lateWitness()
{
    static LateWitness w;
    return w;
}

// Forks a child that makes the witness, arms the guard when armed is set
// (then makes the late witness) and calls exit(status); gives the child's
// lines and its end.
std::string runChild(bool armed, int status, int *waitStatus)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "no pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        g_report = pipe[1];
        witness();
        if (armed) {
            unplannedexit::arm([](int code) { report("steps " + std::to_string(code)); });
            lateWitness();
        }
        std::exit(status);
    }
    ::close(pipe[1]);
    std::string lines;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
        lines.append(buffer, std::size_t(got));
    }
    ::close(pipe[0]);
    ::waitpid(pid, waitStatus, 0);
    return lines;
}

} // namespace

// An exit() while armed (a library's, from inside the event loop) runs the
// steps with exit()'s status and ends the process with that status, before
// any static is destroyed, those made after the arming included.
TEST(UnplannedExit, AnArmedExitRunsTheStepsAndNoStaticDestructor)
{
    for (const int status : {1, 7}) {
        int waitStatus = 0;
        const std::string lines = runChild(true, status, &waitStatus);
        EXPECT_EQ(lines, "steps " + std::to_string(status) + "\n");
        ASSERT_TRUE(WIFEXITED(waitStatus));
        EXPECT_EQ(WEXITSTATUS(waitStatus), status);
    }
}

// Disarmed (the program's own end), exit() destroys the statics as usual.
TEST(UnplannedExit, WithoutTheGuardExitDestroysTheStatics)
{
    int waitStatus = 0;
    EXPECT_EQ(runChild(false, 3, &waitStatus), "static destroyed\n");
    ASSERT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(WEXITSTATUS(waitStatus), 3);
}

} // namespace kvt_platform_UnplannedExitTest
