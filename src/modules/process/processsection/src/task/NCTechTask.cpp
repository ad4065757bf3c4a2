/*
 * Fetches preview images of camera files through a library loaded at run time and turns its
 * progress codes into status texts. getNCTechPreview() loads the library when first needed, checks
 * the interface version, logs the camera information and copies the preview out of the SDK's
 * buffer. The loaded SDK stays in m_sdk for later calls. On destruction a running task is stopped
 * and waited for before the SDK is let go.
 */
#include "task/NCTechTask.h"

#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <cstdint>
#include <cstring>

namespace {

// Largest preview side the program accepts from the SDK.
constexpr int kMaxPreviewSide = 1 << 16;

// QLibrary does not unload when it is destroyed, so the destructor asks for it. Function pointers
// obtained through resolve() must not be used after that.
class LibraryModule : public nct::SdkModule
{
public:
    explicit LibraryModule(const QString &path) : m_library(path) {}
    ~LibraryModule() override { m_library.unload(); }
    bool load() { return m_library.load(); }
    void *resolve(const char *symbol) override { return reinterpret_cast<void *>(m_library.resolve(symbol)); }

private:
    QLibrary m_library;
};

std::int32_t readInt32(const nct::FileInfoRecord &record, std::size_t offset)
{
    // Copying the bytes avoids reading the raw record through a pointer of another type; the value
    // is taken in the machine's own byte order.
    std::int32_t value = 0;
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

QString readSerial(const nct::FileInfoRecord &record)
{
    const char *text = reinterpret_cast<const char *>(record.bytes + nct::FileInfoRecord::kSerialOffset);
    const std::size_t room = nct::FileInfoRecord::kSize - nct::FileInfoRecord::kSerialOffset;
    // Bounded by the record: a serial without its NUL ends at the record's end.
    const void *end = std::memchr(text, 0, room);
    const std::size_t length = end ? std::size_t(static_cast<const char *>(end) - text) : room;
    return QString::fromLocal8Bit(text, int(length));
}

} // namespace

const char *const NCTechTask::kLibraryName = "NCTechColourCloudDll";

std::shared_ptr<NCTechTask> NCTechTask::instance()
{
    return singleton<NCTechTask>();
}

// Nothing is loaded here: the SDK holder starts empty and the loader is first called when a
// preview is asked for.
NCTechTask::NCTechTask() : m_sdk(std::make_shared<nct::NCTechColourCloudSDK>()), m_loader(pluginFolderLoader()) {}

NCTechTask::~NCTechTask()
{
    if (isRunning()) {
        // The stop flag makes ReportProgress() return false, which asks the SDK to end its work.
        // The wait is needed because the thread may still be using this object.
        setTryStop(true);
        wait();
    }
    // The SDK goes before the panorama task's members.
    m_sdk.reset();
}

void NCTechTask::run()
{
    runShell();
}

nct::SdkModuleLoader NCTechTask::pluginFolderLoader()
{
    return []() -> std::unique_ptr<nct::SdkModule> {
        // applicationDirPath() needs an application object. Returning null leaves the holder
        // unloaded, so a later preview can try again.
        if (!QCoreApplication::instance()) {
            return nullptr;
        }
        // An absolute path: the library is taken from the plug-in folder
        // only, never from the search path.
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/") + QLatin1String(kLibraryName);
        auto module = std::make_unique<LibraryModule>(path);
        if (!module->load()) {
            return nullptr;
        }
        return module;
    };
}

// A new loader matters only while the holder has no library; once one is held, load() does not
// call the loader again.
void NCTechTask::setModuleLoader(nct::SdkModuleLoader loader)
{
    m_loader = std::move(loader);
}

// The result is an empty image whenever a step fails, so callers must test for that.
cv::Mat NCTechTask::getNCTechPreview(const QString &fileName)
{
    TicTocHelper timer(QStringLiteral("NCTechPreview Static"));
    cv::Mat result;
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        return result;
    }
    // Both SDK calls below get a pointer into this array, so it has to live until they return.
    const QByteArray path = fileName.toUtf8();
    if (!m_sdk) {
        m_sdk = std::make_shared<nct::NCTechColourCloudSDK>();
    }
    if (!m_sdk->isLoaded() && !m_sdk->load(m_loader)) {
        qWarning().noquote() << "NCTech DLL can not be initialized.";
        return result;
    }
    nct::ColourCloudInterface *sdk = m_sdk->sdk();
    // Starting from 0 means that a library which writes no version is refused.
    int version = 0;
    sdk->GetInterfaceVersion(&version);
    if (version != 1) {
        qDebug().noquote() << "NCTech DLL version is not supported.";
        return result;
    }

    auto info = std::make_unique<nct::FileInfoRecord>();
    // Zeroing makes fields the SDK leaves alone read as 0 and the serial number as empty text.
    std::memset(info->bytes, 0, sizeof info->bytes);
    // The information is only logged, so a failure here does not prevent the preview.
    if (sdk->GetFileInfo(path.constData(), info.get()) == 0) {
        const std::int32_t firmware[4] = {readInt32(*info, nct::FileInfoRecord::kFirmwareOffset),
                                          readInt32(*info, nct::FileInfoRecord::kFirmwareOffset + 4),
                                          readInt32(*info, nct::FileInfoRecord::kFirmwareOffset + 8),
                                          readInt32(*info, nct::FileInfoRecord::kFirmwareOffset + 12)};
        if (firmware[0] == -1) {
            qDebug().noquote() << "Firmware version is not available: ";
        } else {
            qDebug().noquote() << "Firmware version: "
                               << QStringLiteral("%1.%2.%3.%4").arg(firmware[0]).arg(firmware[1]).arg(firmware[2]).arg(firmware[3]);
        }
        qDebug().noquote() << "Camera serial number: " << readSerial(*info);
    }

    // The image shares ownership of the SDK holder, which keeps the library loaded until the
    // buffer has been returned. Its destructor returns a buffer even if the call below reports an
    // error after setting one.
    auto image = std::make_shared<nct::SimpleImage>(m_sdk);
    if (sdk->GetPreviewImage(path.constData(), &image->width, &image->height, &image->third, &image->buffer) == 0) {
        qDebug().noquote() << "NCTech Preview Image: " << image->width << image->height << image->third;
        // The sizes come from the library, so they are checked before they describe memory: each
        // side must be from 1 to 65536.
        if (image->buffer && image->width > 0 && image->height > 0 && image->width <= kMaxPreviewSide
            && image->height <= kMaxPreviewSide) {
            // The view only borrows the buffer and assumes packed rows, for example 6000 bytes for
            // a width of 2000. Without the clone the result would point into memory that is
            // released below.
            const cv::Mat view(image->height, image->width, CV_8UC3, image->buffer);
            result = view.clone();
        } else {
            qWarning().noquote() << "NCTech preview refused: size" << image->width << "x" << image->height;
        }
    }
    // Gives the SDK's buffer back; the result is a copy.
    image.reset();
    return result;
}

// The code serves both as stage and as percentage: 69 shows "Create HDR" at 69 of 100. Codes not
// listed, negative ones included, show the general stage.
bool NCTechTask::ReportProgress(int code, const char *message)
{
    const QString text = message ? QString::fromLocal8Bit(message) : QString();
    qDebug().noquote() << "Process: " << QStringLiteral("%1 %2").arg(code).arg(text);
    const char *stage = "Process";
    switch (code) {
    case 3:
        // The macro only marks the text for the translation tools; the lookup happens in
        // translate() below, which must use the same context name.
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Initialize");
        break;
    case 60:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Read File");
        break;
    case 69:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Create HDR");
        break;
    case 80:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Remap");
        break;
    case 90:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Create Image");
        break;
    case 95:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Update");
        break;
    default:
        stage = QT_TRANSLATE_NOOP("NCTechTask", "Process");
        break;
    }
    setStatus(QCoreApplication::translate("NCTechTask", stage), float(code), 100.0f);
    if (code < 0) {
        qWarning().noquote() << QStringLiteral("ERROR NCTech: (Error code=%1)\tError message=%2").arg(code).arg(text);
    }
    // An error code alone does not ask for a stop; only the stop flag decides.
    return !isTryStop();
}
