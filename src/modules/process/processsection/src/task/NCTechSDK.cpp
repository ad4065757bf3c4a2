/*
 * Keeps a library loaded at run time together with the one interface object made from it. load()
 * obtains the library, its entry points and then the object, and the destructor gives them up in
 * reverse. SimpleImage returns its buffer through the same holder.
 */
#include "task/NCTechSDK.h"

namespace nct {

NCTechColourCloudSDK::~NCTechColourCloudSDK()
{
    if (m_interface && m_destroy) {
        m_destroy(m_interface);
    }
    m_interface = nullptr;
    // The library goes last: the interface object's code lives in it.
    m_module.reset();
}

void NCTechColourCloudSDK::releaseBuffer(void *buffer)
{
    if (m_interface) {
        m_interface->ReleaseBuffer(buffer);
    }
}

void *NCTechColourCloudSDK::allocateBuffer(std::size_t bytes)
{
    return m_interface ? m_interface->AllocateBuffer(bytes) : nullptr;
}

bool NCTechColourCloudSDK::isLoaded() const
{
    return m_module && m_create && m_destroy && m_interface;
}

bool NCTechColourCloudSDK::load(const SdkModuleLoader &loader)
{
    if (!m_module && loader) {
        m_module = loader();
    }
    if (m_module) {
        // Steps that already succeeded are skipped, so a repeated call resumes where the last one
        // failed.
        if (!m_create) {
            m_create = reinterpret_cast<CreateColourCloudFn>(m_module->resolve("CreateColourCloud"));
        }
        if (!m_destroy) {
            m_destroy = reinterpret_cast<DestroyColourCloudFn>(m_module->resolve("DestroyColourCloud"));
        }
        // Without the destroy function no object is created, as it could not be given back.
        if (m_create && m_destroy && !m_interface) {
            m_interface = m_create();
        }
    }
    return isLoaded();
}

SimpleImage::~SimpleImage()
{
    if (memoryManager && buffer) {
        memoryManager->releaseBuffer(buffer);
    }
}

} // namespace nct
