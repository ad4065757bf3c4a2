#pragma once

// Helpers of the pending-wiring tests: rows naming calls into classes that
// later work builds. A row fails the day its class exists but is not wired.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace kvtest {

// Visits every header (*.h) below root that lies in a src/ folder, with its
// text, until visit returns false.
void forEachSourceHeader(const QString &root, const std::function<bool(const QString &path, const QString &text)> &visit);

// Path of the first source header below root whose text matches, or empty.
QString declaringHeader(const QString &root, const QRegularExpression &declaration);

// Whether a source header below root matches.
inline bool anySourceHeaderMatches(const QString &root, const QRegularExpression &declaration)
{
    return !declaringHeader(root, declaration).isEmpty();
}

// The first capture of every match in every source header below root.
QStringList capturedInSourceHeaders(const QString &root, const QRegularExpression &declaration);

// The folder above the module's tests' module, where the module sources lie.
// Inline, so KV_TEST_DATA_DIR is the including test program's.
inline QString modulesRoot()
{
#ifdef KV_TEST_DATA_DIR
    return QStringLiteral(KV_TEST_DATA_DIR "/../..");
#else
    return QString();
#endif
}

// Whether a source header below the modules declares the class with a base
// ("class Name :" or "class Name final :").
inline bool classDeclared(const QString &className)
{
    return anySourceHeaderMatches(modulesRoot(),
                                  QRegularExpression(QStringLiteral(R"(\bclass\s+%1\s*(final\s*)?:)").arg(className)));
}

// Whether the element factory creates the type: a later element class is
// there once it does. A template so this library needs no element module.
template <typename Factory>
bool factoryMakes(int type)
{
    return static_cast<bool>(Factory::getInstance()->createElement(type));
}

// One call into a class of later work: the class exists or not, and whether
// the call is wired.
struct WiringRow {
    const char *what;
    const char *owner;
    bool classExists;
    bool wired;
};

// Fails for each row whose class exists but is not wired; prints the rows
// still pending.
void expectWired(const WiringRow *begin, const WiringRow *end);

template <std::size_t N>
void expectWired(const WiringRow (&rows)[N])
{
    expectWired(rows, rows + N);
}

} // namespace kvtest
