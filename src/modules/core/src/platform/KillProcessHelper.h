#pragma once

// Process and system queries: other instances, ending processes, elevated
// processes, the processor id, free disk and memory, the own thread count.
// On Linux they read /proc; a process or program name compares without a
// trailing ".exe", so names stored by the Windows program keep matching.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>
#include <vector>

// Whether another holder of the instance lock "name" exists. The first call
// that takes the lock keeps it for the life of the process, so later calls,
// here or in other processes, return true.
bool isInstanceRunning(const std::string &name);

// Whether one of the programs runs (an empty list counts as running).
bool isRunningInstances(const QStringList &names);

// Ends every process of the current user running the program; returns the
// result of the last attempt, false when none matched.
bool killRunningInstances(const QString &name);

// Ends a process of the current user: SIGTERM, up to 2 s of grace, SIGKILL.
// Refuses the own process.
bool killRunningPid(int pid);

// Program names (without folder) and ids of all processes, in /proc order.
bool getProcessList(std::vector<std::wstring> &names, std::vector<quint32> &ids);

// Whether a process of that program runs with more rights than ours (root
// while we are not); a process whose status cannot be read counts as such.
bool checkUACInstance(const std::string &name);

// Asks the instance listening under that name to raise its main window.
bool bringWindowToFront(const std::string &title);

// EDX * 2^32 + EAX of the processor-identification leaf (0 off x86).
qint64 getCpuID(int leaf);

// Bytes available to the user on the file system holding the path, 0 on failure.
qint64 getDiskFreeBytes(const std::string &root);

// Available and total physical memory in bytes, capped by the memory limit
// of the process's control group when one is set.
qint64 getAvailablePhysicalMemory();
qint64 getTotalPhysicalMemory();

// Threads of this process, 0 when unknown.
int getNumberOfThreads();

// Logs the text and aborts the process (used to try out crash handling).
int testCrash(const QString &text);
