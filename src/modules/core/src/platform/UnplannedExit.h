#pragma once

// An exit() that a library makes from inside the program's event loop, as
// Qt's X11 layer does when the connection to the X server breaks (a
// logout, a dropped remote display, the X server killed). The process would
// then run its static destructors while the application object, its
// windows and its threads still live, which ends in a crash. While armed,
// such an exit runs the steps given (what can be kept without a display:
// no event loop, no window, no dialog) and then ends the process at once
// with the same status, without any static destructor.

#include <functional>

namespace unplannedexit {

// Arms the guard: an exit() from now on runs lastSteps once, then ends the
// process with exit()'s status. An exit() from the thread that armed it
// runs the steps before any static destructor; one from another thread
// before the destructors of the statics made until the last arm() (those
// made later are destroyed first). Arming again replaces the steps.
void arm(std::function<void(int status)> lastSteps);
// The program's own orderly end: exit() runs the static destructors again.
void disarm();

} // namespace unplannedexit
