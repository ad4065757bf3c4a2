#pragma once

#include <pthread.h>

#include <functional>
#include <new>
#include <utility>

namespace cv {

// One object of type T per thread, made on the thread's first get() and
// deleted when the thread ends. Unlike a thread_local object with a
// destructor, whose first use registers the destructor with the C library
// and ends the process when that registration finds no memory, a thread
// here keeps its object under a key made once: get() throws
// std::bad_alloc when the object cannot be made or kept, and nothing
// aborts. Meant for objects that live as long as the process (static
// storage); the key is never given back.
template <typename T>
class ThreadCache
{
public:
    explicit ThreadCache(std::function<T *()> make = [] { return new T(); }) : m_make(std::move(make))
    {
        m_valid = pthread_key_create(&m_key, [](void *object) { delete static_cast<T *>(object); }) == 0;
    }
    ThreadCache(const ThreadCache &) = delete;
    ThreadCache &operator=(const ThreadCache &) = delete;

    // This thread's object; throws std::bad_alloc when it cannot be made.
    T &get()
    {
        if (!m_valid) {
            throw std::bad_alloc();
        }
        if (void *object = pthread_getspecific(m_key)) {
            return *static_cast<T *>(object);
        }
        T *object = m_make();
        if (!object) {
            throw std::bad_alloc();
        }
        if (pthread_setspecific(m_key, object) != 0) {
            delete object;
            throw std::bad_alloc();
        }
        return *object;
    }

private:
    std::function<T *()> m_make;
    pthread_key_t m_key{};
    bool m_valid = false;
};

} // namespace cv
