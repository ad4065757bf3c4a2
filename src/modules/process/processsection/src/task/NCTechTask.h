#pragma once

#include "task/NCTechSDK.h"
#include "task/PanoTask.h"

#include <QString>
#include <opencv2/core.hpp>

#include <memory>

// Access to the panoramic camera's raw files (".nctri") through the maker's
// colour-cloud SDK, a library loaded on the first preview request. The
// library exists for Windows only; on this platform it is looked up in the
// program's plug-in folder and nowhere else, so without it every preview ends
// with "NCTech DLL can not be initialized." and an empty image, and the next
// request tries again.
//
// The task is also the SDK's progress receiver: the codes become stage texts
// of its status. Run as a job, it only cleans up.
//
// getNCTechPreview runs on the caller's (GUI) thread; requests must not
// overlap, since they share the one SDK holder.
class NCTechTask : public PanoTask, public nct::ProgressReportable
{
    Q_OBJECT
public:
    // The base name of the SDK library in the plug-in folder.
    static const char *const kLibraryName;

    static std::shared_ptr<NCTechTask> instance();
    ~NCTechTask() override;

    // The camera file's preview as 8-bit three-channel pixels, or an empty
    // matrix (missing file, no SDK, SDK failure).
    cv::Mat getNCTechPreview(const QString &fileName);

    // Stage text and progress (of 100) of an SDK progress code; false once
    // the task is asked to stop.
    bool ReportProgress(int code, const char *message) override;

    // The loader of the SDK library; by default the library of the plug-in
    // folder. Tests hand in their own.
    void setModuleLoader(nct::SdkModuleLoader loader);
    static nct::SdkModuleLoader pluginFolderLoader();

protected:
    NCTechTask();
    void run() override;

private:
    friend class BaseProcessTask;

    std::shared_ptr<nct::NCTechColourCloudSDK> m_sdk;
    nct::SdkModuleLoader m_loader;
};
