#pragma once

// Message output of the command-line tools the program starts: every message
// goes to standard error as one line, debug messages only once debug output
// is switched on (the tools' "-d").

namespace toolmessages {

// Installs the handler; debug output starts switched off.
void install();
void setDebugOutput(bool on);

} // namespace toolmessages
