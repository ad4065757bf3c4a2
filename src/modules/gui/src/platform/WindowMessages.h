#pragma once

#include <QString>

// Registered window messages of the partner programs, carried on Linux by
// per-user local sockets: the receiver of a message listens on
// "<runtime folder>/Kelvane/<message name>" (a socket it created, owned by
// the user with mode 0600; the runtime folder is qvplatform::runtimeFolder,
// a private folder of the user's cache when the user has no runtime folder),
// and a post writes one line "<name> <wParam> <lParam>" to it.
namespace qvplatform {

// The id of a message name: 0xC000 plus the CRC-32 of the name's UTF-8
// bytes modulo 0x4000, so the same name gives the same id in every process
// and ids lie where registered messages lie (0xC000 to 0xFFFF). 0 for an
// empty name. Remembers the name for postWindowMessage. Thread-safe.
quint32 registerWindowMessage(const QString &name);

// The socket path a receiver of the message listens on; logs when the
// runtime folder's fallback cannot be made private.
QString windowMessageSocket(const QString &name);

// Posts the message registered under id to its receiver: connects, writes
// the line, disconnects, waiting at most about a quarter second. 1 when the
// line went out; 0 when the id is not registered, no receiver listens, or
// the socket is refused (not a socket, another owner, another mode) - each
// with a debug line. Never waits for the receiver to read. Thread-safe.
int postWindowMessage(quint32 id, qint64 wParam, qint64 lParam);

} // namespace qvplatform
