// main() of every test program: points the XDG folders at a private sandbox
// before Qt reads them, runs the tests and removes the sandbox again.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QVariant>
#ifdef KV_TEST_WITH_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Sanitizer settings of every test program (read only by sanitized builds;
// they live here because main() pulls this file into every test program).
// Full allocation stacks let a suppression name the library that made an
// allocation instead of the Qt base classes its objects are built from.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Leaks of libraries, not of the program:
// - Qt's offscreen platform plug-in never deletes its screen objects;
// - a line edit's clear button fades in with an animation that deletes
//   itself when it ends, which it never does in a test that runs no event
//   loop afterwards (the button's class is not exported, so the animation's
//   constructor names it; the program itself makes no property animations);
// - OpenCV's and Qt's PNG writers lose libpng's row array when libpng
//   gives up writing (a full disk);
// - Qt 3D's download helper service starts a thread whose state Qt 3D
//   never frees when the aspect engine goes;
// - Qt 3D's render and input aspects never delete the back-end objects of
//   a window's render and input settings (made when its scene is set), and
//   those keep the weak reference of the window container alive;
// - on an X display: Qt 3D's OpenGL renderer (its render thread, context
//   and connections) is never freed when the aspect engine goes, and the
//   D-Bus library keeps the last message Qt's D-Bus thread read;
// - on an X display with Mesa's software driver: the GLX driver and the
//   driver it loads keep blocks of their own from their one-time set-up
//   (choosing the frame-buffer configuration of the first OpenGL context,
//   the first window's visual), made in frames of those libraries that carry
//   no function names, so they are named by their modules: Mesa's GLX
//   library, its Gallium library (newer Mesa) and its software driver. Our
//   own allocations never happen inside those frames, so our leaks in the
//   OpenGL test programs still fail;
// - the web engine keeps the objects of its browser process when the
//   process ends (it is never shut down inside a process that made a page).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QDownloadHelperService\n"
           "leak:QLineEditIconButton\n"
           "leak:QPropertyAnimation::QPropertyAnimation\n"
           "leak:PngEncoder\n"
           "leak:QImageWriter::write\n"
           "leak:Qt3DCore::QAbstractAspectPrivate::createBackendNode\n"
           "leak:QWindowContainer::QWindowContainer\n"
           "leak:libopenglrenderer.so\n"
           "leak:libQt5WebEngineCore.so\n"
           "leak:Qt3DRender::Render::RenderThread\n"
           "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n";
}

#if defined(__SANITIZE_ADDRESS__) && defined(KV_TEST_WITH_GUI)
// The software OpenGL driver compiles shaders to machine code and registers
// their unwind tables with the C++ runtime. The runtime's unwinder sorts
// newly registered tables on first use while holding its lock, and that
// sorting allocates; the sanitizer unwinds (through the same lock) on
// every allocation, so the first allocation after a shader compile would
// wait for itself for ever. Sanitized test programs keep the shaders' tables
// unregistered (no exception ever passes through shader code); the link
// exports these two in place of the runtime's.
extern "C" void __register_frame(void *) {}
extern "C" void __deregister_frame(void *) {}

// Mesa's GLX library unloads its software driver when the last display
// connection goes, before the leak check runs; the driver's one-time blocks
// would then be reported from frames of no module, which no suppression can
// name. Loading both once more, never to be unloaded, keeps their names on
// those frames.
static void keepOpenGLDriverLoaded()
{
    dlopen(KV_OPENGL_DRIVERS "/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
}
#endif

#ifdef __SANITIZE_ADDRESS__
// Adds one option to a sanitizer variable of the environment, after what
// the user set there.
static void appendOption(const char *variable, const std::string &option)
{
    const char *set = std::getenv(variable);
    const std::string value = set && *set ? std::string(set) + ":" + option : option;
    setenv(variable, value.c_str(), 1);
}
#endif

int main(int argc, char **argv)
{
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string templ = base + "/kvtest-XXXXXX";
    char *root = mkdtemp(templ.data());
    if (!root) {
        return 2;
    }
    const std::string sandbox(root);
    for (const char *sub : {"cache", "config", "data", "runtime", "work"}) {
        const std::string dir = sandbox + "/" + sub;
        mkdir(dir.c_str(), 0700);
    }
    setenv("KV_TEST_SANDBOX", sandbox.c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
    // Programs the tests start (the main program, the starter, the
    // converter) are sanitized too but lack this file's settings: they get
    // the same ones through their environment, or the libraries' own leaks
    // above would end them with a failure.
    const std::string suppressions = sandbox + "/lsan-suppressions.txt";
    if (FILE *f = std::fopen(suppressions.c_str(), "w")) {
        std::fputs(__lsan_default_suppressions(), f);
        std::fclose(f);
        appendOption("LSAN_OPTIONS", "suppressions=" + suppressions);
        appendOption("ASAN_OPTIONS", __asan_default_options());
    }
#endif
    setenv("XDG_CACHE_HOME", (sandbox + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (sandbox + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (sandbox + "/runtime").c_str(), 1);
#ifdef KV_TEST_WITH_GUI
#ifdef __SANITIZE_ADDRESS__
    keepOpenGLDriverLoaded();
#endif
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // The maker's service addresses of programs without the application
    // object point at a closed local port, so no test leaves the machine;
    // network tests point them at their own local server.
    app.setProperty("serviceBase", QVariant(QStringLiteral("https://127.0.0.1:1/")));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (!std::getenv("KV_TEST_KEEP_SANDBOX")) {
        QDir(QString::fromStdString(sandbox)).removeRecursively();
    }
    return rc;
}
