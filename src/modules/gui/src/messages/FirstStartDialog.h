#pragma once

// Runs the first-start dialog modally and without a parent (it is gone when
// its run ends). The message service calls it for code 16384 while the
// code's wait flag is set; the dialog's own source defines it, so that the
// service does not depend on the dialog's class.
void runFirstStartDialog();
