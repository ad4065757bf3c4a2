#pragma once

#include <functional>
#include <memory>
#include <vector>

class BaseProcessTask;

// The processing tasks the project manager looks at, in the order it visits
// them. A row without an instance is passed over.
struct TaskRow {
    const char *name;
    std::function<std::shared_ptr<BaseProcessTask>()> instance;
    // The camera-SDK task does not count as processing, but is stopped.
    bool countsAsProcessing;
};

using TaskTable = std::vector<TaskRow>;

// The program's table of tasks.
const TaskTable &standardTaskTable();

// True when the thread of any counted task runs.
bool anyTaskRunning(const TaskTable &table);

// Without wait: sets every task's try-stop flag and returns true. With wait:
// for each task in order, while its thread runs, sets its flag, sleeps 5 ms
// and processes pending events; false when the tasks have not all ended
// within timeoutMs in all.
bool stopTasks(const TaskTable &table, bool wait, int timeoutMs);
