#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cv {

// Tasks run on threads of their own and waited for, all together or by
// group. The threads live as long as the object, so that what they hold
// (coder state, heaps) serves the next tasks. A thread the system refuses
// (no thread or no address space left for its stack) is left out: a waiter
// runs the queued tasks it waits for on its own thread, so every task ends
// even when no thread started.
class CodingTasks
{
public:
    // Tasks waited for together by wait(Group &). A group outlives every
    // task started in it.
    class Group
    {
    public:
        Group() = default;
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

    private:
        friend class CodingTasks;
        int unfinished = 0; // guarded by the tasks' mutex
    };

    // Up to threads worker threads, started with the first task; a non-empty
    // threadName (up to 15 characters) names them for debuggers and tools,
    // else they keep the name of the thread that started them.
    explicit CodingTasks(int threads, const char *threadName = nullptr);
    ~CodingTasks();

    CodingTasks(const CodingTasks &) = delete;
    CodingTasks &operator=(const CodingTasks &) = delete;

    // Queues a task, in group when given; higher priorities are taken first,
    // tasks of one priority in the order they were started. Throws
    // std::bad_alloc (nothing queued) when memory runs out.
    void start(std::function<void()> task, int priority, Group *group = nullptr);
    // Returns once every task started, also by other tasks, has ended.
    // Queued tasks are taken by the calling thread too.
    void wait();
    // Returns once every task started in group, also by its own tasks, has
    // ended. Queued tasks of the group are taken by the calling thread too.
    void wait(Group &group);
    // Worker threads that are running.
    int threadCount() const;

    // Called before each worker thread is started, when set: tests make it
    // throw std::system_error to stand for a thread the system refuses.
    static std::atomic<void (*)()> threadStartHook;

private:
    struct Task {
        int priority;
        std::uint64_t order;
        Group *group;
        std::function<void()> run;
    };
    // Pops the queued task of the highest priority, oldest first, of group
    // when given; the mutex is held. False when there is none.
    bool take(Task &task, const Group *group);
    // Takes queued tasks (of group when given) and waits until pending, a
    // count guarded by the mutex, is 0.
    void waitFor(const int &pending, const Group *group);
    void startThreads();
    void work();
    void runTask(Task &task);

    int maxThreads;
    std::string name;
    mutable std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable ended;
    std::vector<Task> queue;
    std::vector<std::thread> threads;
    std::uint64_t nextOrder = 0;
    int unfinished = 0;
    int waiters = 0; // callers inside wait()
    bool threadsStarted = false;
    bool stopping = false;
};

} // namespace cv
