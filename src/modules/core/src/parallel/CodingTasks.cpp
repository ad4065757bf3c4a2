#include "parallel/CodingTasks.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

namespace cv {

std::atomic<void (*)()> CodingTasks::threadStartHook{nullptr};

CodingTasks::CodingTasks(int threads, const char *threadName)
    : maxThreads(std::max(0, threads)), name(threadName ? threadName : "")
{
    if (name.size() > 15) {
        name.resize(15);
    }
}

CodingTasks::~CodingTasks()
{
    wait();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread &t : threads) {
        t.join();
    }
}

void CodingTasks::start(std::function<void()> task, int priority, Group *group)
{
    bool first = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(Task{priority, nextOrder++, group, std::move(task)});
        ++unfinished;
        if (group) {
            ++group->unfinished;
        }
        first = !threadsStarted;
        threadsStarted = true;
        wake = waiters > 0;
    }
    if (first) {
        startThreads();
    }
    queued.notify_one();
    // A waiter asleep until its tasks end takes this one itself when no
    // thread is free for it.
    if (wake) {
        ended.notify_all();
    }
}

void CodingTasks::startThreads()
{
    // Room for every thread first: a started thread that could not be kept
    // would have to be joined at once.
    std::vector<std::thread> started;
    try {
        started.reserve(size_t(maxThreads));
    } catch (const std::bad_alloc &) {
        return;
    }
    for (int i = 0; i < maxThreads; ++i) {
        try {
            if (void (*hook)() = threadStartHook.load()) {
                hook();
            }
            started.emplace_back([this] { work(); });
        } catch (const std::system_error &e) {
            // Straight to standard error: a thread is refused when memory
            // runs short, and Qt's message stream needs memory (it may even
            // crash without).
            std::fprintf(stderr, "CodingTasks: thread not started, the others work on: %s\n", e.what());
            break;
        } catch (const std::bad_alloc &) {
            std::fputs("CodingTasks: thread not started, the others work on: out of memory\n", stderr);
            break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    threads = std::move(started);
}

int CodingTasks::threadCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(threads.size());
}

bool CodingTasks::take(Task &task, const Group *group)
{
    auto best = queue.end();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (group && it->group != group) {
            continue;
        }
        if (best == queue.end() || it->priority > best->priority ||
            (it->priority == best->priority && it->order < best->order)) {
            best = it;
        }
    }
    if (best == queue.end()) {
        return false;
    }
    task = std::move(*best);
    queue.erase(best);
    return true;
}

void CodingTasks::runTask(Task &task)
{
    // The tasks catch their own failures; a task that throws all the same
    // still counts as ended, so that no waiter is left behind.
    try {
        task.run();
    } catch (...) {
        // The task's missing result reports the failure; the line needs no
        // memory, as the failure is most likely its lack.
        std::fputs("CodingTasks: a task failed\n", stderr);
    }
    task.run = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    const bool groupDone = task.group && --task.group->unfinished == 0;
    if (--unfinished == 0 || groupDone) {
        ended.notify_all();
    }
}

void CodingTasks::work()
{
    if (!name.empty()) {
        pthread_setname_np(pthread_self(), name.c_str());
    }
    Task task{0, 0, nullptr, nullptr};
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            queued.wait(lock, [this] { return stopping || !queue.empty(); });
            if (!take(task, nullptr)) {
                return;
            }
        }
        runTask(task);
    }
}

void CodingTasks::wait()
{
    waitFor(unfinished, nullptr);
}

void CodingTasks::wait(Group &group)
{
    waitFor(group.unfinished, &group);
}

void CodingTasks::waitFor(const int &pending, const Group *group)
{
    Task task{0, 0, nullptr, nullptr};
    std::unique_lock<std::mutex> lock(mutex);
    ++waiters;
    while (pending > 0) {
        if (take(task, group)) {
            lock.unlock();
            runTask(task);
            lock.lock();
        } else {
            ended.wait(lock);
        }
    }
    --waiters;
}

} // namespace cv
