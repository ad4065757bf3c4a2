// Kelvaneboot: starts the main program from the sub-folder "Kelvane" beside
// this program's own file and hands it at most one file to open. It links
// nothing of the system: the main program's command line is the only
// contract between the two.
//
// The argument reaches the main program byte for byte as one value behind
// "-o": no decoding and no quoting, so blanks, quotes and names that are not
// UTF-8 arrive unchanged. The starter does not wait for the main program.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {

// Folder part of a path, separator included; empty when it has none.
std::string folderOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder of the starter's real file: /proc/self/exe names it with every
// link resolved, so a starter reached through a link from elsewhere still
// finds the main program beside its real file. Without /proc, the folder of
// the path it was started under.
std::string ownFolder(const char *argv0)
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n > 0 && static_cast<size_t>(n) < buffer.size() - 1) {
        return folderOf(std::string(buffer.data(), static_cast<size_t>(n)));
    }
    return folderOf(argv0 ? std::string(argv0) : std::string());
}

} // namespace

int main(int argc, char **argv)
{
    const std::string ownPath = argc > 0 && argv[0] ? argv[0] : "";
    const std::string target = ownFolder(argc > 0 ? argv[0] : nullptr) + "Kelvane/Kelvane";

    std::vector<char *> args;
    args.push_back(const_cast<char *>(target.c_str()));
    std::string argumentText;
    if (argc == 2) {
        args.push_back(const_cast<char *>("-o"));
        args.push_back(argv[1]);
        argumentText = std::string("-o \"") + argv[1] + "\"";
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec (missing or not executable
    // target) as its result, so "started" means the program is running.
    const int rc = posix_spawn(&pid, target.c_str(), nullptr, nullptr, args.data(), environ);
    const bool started = rc == 0;
    if (!started) {
        std::fputs("CreateProcess failed\n", stdout);
    }
    std::string line = "Started external tool: " + ownPath + " " + argumentText + " with: " + (started ? "1" : "0")
        + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return started ? 0 : 1;
}
