#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace kvt_ModuleLayeringTest {

namespace {

// Folder -> folders of the module it includes headers of.
QMap<QString, QSet<QString>> includeGraph()
{
    const QString src = QDir::cleanPath(kvtest::dataDir() + "/../../src");
    QMap<QString, QSet<QString>> graph;
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([A-Za-z0-9_]+)/"),
                                     QRegularExpression::MultilineOption);
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString folder = QDir(src).relativeFilePath(file).section('/', 0, 0);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        auto matches = include.globalMatch(text);
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            if (target != folder && QFileInfo(src + "/" + target).isDir()) {
                graph[folder].insert(target);
            }
        }
    }
    return graph;
}

} // namespace

// Low-level file helpers sit below the elements, the layout files above them,
// and no two folders of the module depend on each other.
TEST(ModuleLayeringTest, FoldersDoNotIncludeEachOther)
{
    const QMap<QString, QSet<QString>> graph = includeGraph();
    ASSERT_TRUE(graph.contains("elements"));
    EXPECT_FALSE(graph.value("files").contains("elements"));
    EXPECT_FALSE(graph.value("files").contains("layout"));
    EXPECT_FALSE(graph.value("elements").contains("layout"));
    // The application object reads its temporary folder from the
    // configuration, which asks the application object for its data folder
    // and edition; that pair is the one known exception.
    const QSet<QString> known = {"app|config", "config|app"};
    for (auto it = graph.cbegin(); it != graph.cend(); ++it) {
        for (const QString &other : it.value()) {
            if (graph.value(other).contains(it.key()) && !known.contains(it.key() + "|" + other)) {
                ADD_FAILURE() << it.key().toStdString() << " and " << other.toStdString() << " include each other";
            }
        }
    }
}

} // namespace kvt_ModuleLayeringTest
