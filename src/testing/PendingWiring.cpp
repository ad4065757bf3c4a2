/*
 * Searches a source tree's headers by regular expression and turns a table of rows into test
 * results. Both searches share one directory walk, which their visitors stop at a match or let
 * finish. The row check reads no files, only flags its caller has set.
 */
#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <iostream>

namespace kvtest {

void forEachSourceHeader(const QString &root, const std::function<bool(const QString &path, const QString &text)> &visit)
{
    QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The whole path counts, root included: with root /src/app, /src/app/a.h passes.
        // Unreadable files are skipped silently.
        if (!path.contains(QLatin1String("/src/")) || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (!visit(path, QString::fromUtf8(file.readAll()))) {
            return;
        }
    }
}

QString declaringHeader(const QString &root, const QRegularExpression &declaration)
{
    QString found;
    forEachSourceHeader(root, [&](const QString &path, const QString &text) {
        if (declaration.match(text).hasMatch()) {
            found = path;
        }
        // QDirIterator promises no order, so which of several matching headers ends the walk is
        // not fixed.
        return found.isEmpty();
    });
    return found;
}

QStringList capturedInSourceHeaders(const QString &root, const QRegularExpression &declaration)
{
    QStringList captured;
    forEachSourceHeader(root, [&](const QString &, const QString &text) {
        auto matches = declaration.globalMatch(text);
        while (matches.hasNext()) {
            // Without a group in the pattern this appends a null string; duplicates stay.
            captured << matches.next().captured(1);
        }
        return true;
    });
    return captured;
}

void expectWired(const WiringRow *begin, const WiringRow *end)
{
    for (const WiringRow *row = begin; row != end; ++row) {
        if (row->classExists) {
            // EXPECT rather than ASSERT, so later rows are still checked after a failure.
            EXPECT_TRUE(row->wired) << row->what << " exists (owner: " << row->owner << ") but is not wired";
        } else {
            std::cout << "pending: " << row->what << " -- " << row->owner << "\n";
        }
    }
}

} // namespace kvtest
