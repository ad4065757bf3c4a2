/*
 * Creates the shared counter on the first call; C++ makes that initialisation thread-safe.
 */
#include "util/IDGenerator.h"

std::shared_ptr<IDGenerator> IDGenerator::getInstance()
{
    static const std::shared_ptr<IDGenerator> instance = std::make_shared<IDGenerator>();
    return instance;
}
