/*
 * Prefers the system's error from a one-byte test write to Qt's own text, and falls back to a
 * fixed phrase when neither gives a reason.
 */
#include "files/WriteFailure.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace qvdefs {

QString writeFailureReason(QFileDevice &file)
{
    QString reason = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    if (file.isOpen() && file.handle() >= 0) {
        const char probe = 0;
        // If this write succeeds, the file has gained a zero byte and Qt's text stands.
        if (::write(file.handle(), &probe, 1) < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    return reason.isEmpty() ? QStringLiteral("the data did not reach the disk") : reason;
}

} // namespace qvdefs
