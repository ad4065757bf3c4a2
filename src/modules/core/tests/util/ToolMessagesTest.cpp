#include "util/ToolMessages.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kvt_util_ToolMessagesTest {

namespace {

// Bytes of address space the process holds now.
rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Hands the handler a 64 MB message under an address space limit that
// leaves no room for its UTF-8 copy, then ends the process with 0.
void logWithoutMemory()
{
    toolmessages::install();
    auto message = std::make_unique<QDebug>(QtWarningMsg);
    message->noquote() << QString(32 << 20, QLatin1Char('x'));
    const rlimit tight{addressSpaceInUse() + (rlim_t(16) << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &tight) != 0) {
        std::_Exit(3);
    }
    message.reset();
    std::fflush(stderr);
    std::_Exit(0);
}

// A message whose text cannot be converted for lack of memory (as under a
// tight address space limit) is lost with a fixed line on stderr; the
// process goes on. An exception out of the handler would end it, as Qt calls
// the handler from QDebug's destructor.
TEST(ToolMessagesTest, AMessageThatFindsNoMemoryIsLostNotTheProcess)
{
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer's own allocator reports a failed allocation and
    // ends the process itself under an address-space limit.
    GTEST_SKIP() << "address-space limits do not apply to a sanitized build";
#endif
    EXPECT_EXIT(logWithoutMemory(), ::testing::ExitedWithCode(0), "a message was lost: out of memory");
}

} // namespace

} // namespace kvt_util_ToolMessagesTest
