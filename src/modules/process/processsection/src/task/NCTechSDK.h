#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// The panoramic camera maker's colour-cloud SDK as the program uses it: a
// library loaded at run time that hands out one interface object, which
// reads a raw camera file's information and preview image. The program
// passes its buffers and reads the results as laid out here.
namespace nct {

// Receives the SDK's progress codes; false asks the SDK to stop.
class ProgressReportable
{
public:
    virtual ~ProgressReportable() = default;
    virtual bool ReportProgress(int code, const char *message) = 0;
};

// Gives back buffers that the SDK handed out.
class MemoryManagerBase
{
public:
    virtual ~MemoryManagerBase() = default;
    // Returns a buffer the SDK handed out.
    virtual void releaseBuffer(void *buffer) = 0;
    // The SDK's allocation; the program never calls it itself.
    virtual void *allocateBuffer(std::size_t bytes) = 0;
};

// The file-information record the SDK fills. The program reads only the
// fields below; the SDK may use the rest of the record.
struct FileInfoRecord {
    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kFirmwareOffset = 120; // four 32-bit integers
    static constexpr std::size_t kSerialOffset = 136;   // NUL-terminated 8-bit text
    alignas(8) unsigned char bytes[kSize];
};

// The SDK's interface object, in the order of its operation table.
class ColourCloudInterface
{
public:
    virtual void ReleaseBuffer(void *buffer) = 0;
    virtual void *AllocateBuffer(std::size_t bytes) = 0;
    virtual void GetInterfaceVersion(int *version) = 0;
    // 0 on success; the buffer holds height rows of width pixels, 3 bytes
    // each, rows packed without gaps.
    virtual int GetPreviewImage(const char *path, int *width, int *height, int *third, unsigned char **buffer) = 0;
    // 0 on success.
    virtual int GetFileInfo(const char *path, FileInfoRecord *record) = 0;

protected:
    ~ColourCloudInterface() = default; // destroyed only by DestroyColourCloud
};

using CreateColourCloudFn = ColourCloudInterface *(*)();
using DestroyColourCloudFn = void (*)(ColourCloudInterface *);

// A loaded library: looks up entry points, unloads when destroyed.
class SdkModule
{
public:
    virtual ~SdkModule() = default;
    virtual void *resolve(const char *symbol) = 0;
};

// Loads the SDK library; null when it cannot be loaded.
using SdkModuleLoader = std::function<std::unique_ptr<SdkModule>()>;

// The loaded SDK: the library, its two entry points and the interface
// object. Destroying the holder destroys the interface object, then unloads
// the library.
class NCTechColourCloudSDK : public MemoryManagerBase
{
public:
    NCTechColourCloudSDK() = default;
    ~NCTechColourCloudSDK() override;
    NCTechColourCloudSDK(const NCTechColourCloudSDK &) = delete;
    NCTechColourCloudSDK &operator=(const NCTechColourCloudSDK &) = delete;

    void releaseBuffer(void *buffer) override;
    void *allocateBuffer(std::size_t bytes) override;

    // All four fields are set.
    bool isLoaded() const;
    // Loads what is missing through the loader; true when all four fields
    // are set afterwards. What was obtained stays for the next attempt.
    bool load(const SdkModuleLoader &loader);
    ColourCloudInterface *sdk() const { return m_interface; }

private:
    std::unique_ptr<SdkModule> m_module;
    CreateColourCloudFn m_create = nullptr;
    DestroyColourCloudFn m_destroy = nullptr;
    ColourCloudInterface *m_interface = nullptr;
};

// An image the SDK handed out. Releasing it gives the buffer back through
// the memory manager, so its pixels must be copied before.
struct SimpleImage {
    explicit SimpleImage(std::shared_ptr<MemoryManagerBase> manager) : memoryManager(std::move(manager)) {}
    ~SimpleImage();
    SimpleImage(const SimpleImage &) = delete;
    SimpleImage &operator=(const SimpleImage &) = delete;

    std::shared_ptr<MemoryManagerBase> memoryManager;
    unsigned char *buffer = nullptr;
    int width = 0;
    int height = 0;
    int third = 0; // reported with the image; only logged
};

} // namespace nct
