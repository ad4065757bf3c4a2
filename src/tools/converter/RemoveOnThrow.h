#pragma once

#include <exception>
#include <functional>
#include <utility>

// Calls its function when the scope it guards is left by an exception (out
// of memory, a thread the system refused), so that a run that ends that way
// takes back the files and folders it made on its way to main's message.
// Leaving the scope normally calls nothing: the run's own paths decide.
class RemoveOnThrow
{
public:
    explicit RemoveOnThrow(std::function<void()> remove) : m_remove(std::move(remove)) {}
    RemoveOnThrow(const RemoveOnThrow &) = delete;
    RemoveOnThrow &operator=(const RemoveOnThrow &) = delete;
    ~RemoveOnThrow()
    {
        if (std::uncaught_exceptions() > m_pending && m_remove) {
            m_remove();
        }
    }

private:
    std::function<void()> m_remove;
    int m_pending = std::uncaught_exceptions();
};
