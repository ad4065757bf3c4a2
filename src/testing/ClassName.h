#pragma once

// The name of an object's dynamic class, as the source spells it.

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace kvtest {

template <typename T>
std::string className(const T &object)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(object).name();
    std::free(name);
    return out;
}

} // namespace kvtest
