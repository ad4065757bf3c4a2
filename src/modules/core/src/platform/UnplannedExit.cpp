#include "platform/UnplannedExit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdlib.h>
#include <unistd.h>

namespace unplannedexit {

namespace {

// Plain pointers: the guard itself must outlive every static destructor.
std::function<void(int)> *g_steps = nullptr;
bool g_armed = false;

// Runs among the exit handlers, before those registered earlier (the
// statics made before arm()); each arm() registers it once more, and the
// first run ends the process.
void onExit(int status, void *)
{
    if (!g_armed || !g_steps) {
        return;
    }
    g_armed = false;
    try {
        (*g_steps)(status);
    } catch (const std::exception &) {
        // Whatever the steps could not keep is gone; the process ends.
    }
    std::fflush(nullptr);
    ::_exit(status);
}

// exit() runs the calling thread's thread_local destructors before any
// exit handler, and an exit handler registered then runs first of them all:
// an exit() from the thread that armed the guard thus runs the steps before
// any static is destroyed, also those made after the last arm() (a table a
// job thread still reads). exit() from another thread keeps the handler
// arm() registered.
struct FirstInLine
{
    ~FirstInLine()
    {
        if (g_armed && g_steps) {
            ::on_exit(&onExit, nullptr);
        }
    }
};

void placeFirstInLine()
{
    static thread_local FirstInLine first;
    (void)first;
}

} // namespace

void arm(std::function<void(int status)> lastSteps)
{
    if (!g_steps) {
        g_steps = new std::function<void(int)>;
    }
    *g_steps = std::move(lastSteps);
    g_armed = ::on_exit(&onExit, nullptr) == 0;
    placeFirstInLine();
}

void disarm()
{
    g_armed = false;
}

} // namespace unplannedexit
