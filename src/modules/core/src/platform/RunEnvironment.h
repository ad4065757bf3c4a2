#pragma once

#include <QString>

// What the configuration and the data classes need to know of the running
// program. The application object's constructor fills it once, before the
// configuration is first used, and its destructor empties it again; members
// stay fixed in between. Without an application object (tests, the scan
// converter) present is false and the readers take their own fallbacks.
struct RunEnvironment {
    bool present = false;
    int appType = 3; // the viewer edition
    QString appPath;
    double version = 0.0;
    double revision = 0.0;
    QString dataPath;
    QString webSite;
};

namespace runenv {

const RunEnvironment &current();
void set(const RunEnvironment &environment);
void clear();

// The program's folder: appPath of the running program, else the folder
// of the executable.
QString programFolder();
// The viewer edition's data folder: <per-user cache folder>/Kelvane/.
QString viewerDataPath();
// The running program's data folder; without one, the viewer edition's.
QString dataPath();
// The viewer edition's web site.
QString defaultWebSite();
// The running program's web site; without one, the viewer edition's.
QString webSite();

} // namespace runenv
