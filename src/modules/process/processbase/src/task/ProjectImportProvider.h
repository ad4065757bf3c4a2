#pragma once

#include <QString>

#include <functional>
#include <memory>

class Element;
namespace zrd {
class ZRDx;
}

// The open project as the importers of the processing tasks see it: they
// create scans, have the project prepare them, group them and enter them in
// the scan index. The project lives in the GUI module, which links the
// processing modules; the project manager installs the functions that answer
// from it. Without installed functions no project is open to import into.
class ProjectImportProvider
{
public:
    struct Project {
        // Prepares a new element as the project does for every job element
        // (scan id, default name and output file, project links).
        std::function<void(std::shared_ptr<Element>)> initElement;
        // The group that takes imported virtual scans (null: none).
        std::function<std::shared_ptr<Element>()> virtualScans;
        // The project's scan index (null: none).
        std::function<std::shared_ptr<zrd::ZRDx>()> scanIndex;
        // The folder of the project's scan containers, ending in "/" (empty:
        // no project file).
        std::function<QString()> pointCloudFolder;
    };

    // Installs (or, with empty functions, removes) the project's functions.
    static void install(Project project);
    static bool isInstalled();
    // The installed functions; every one is set when isInstalled().
    static Project current();
};
