#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace kvt_GuiLayeringTest {

namespace {

QString sourceRoot()
{
    return QDir::cleanPath(kvtest::dataDir() + "/../../src");
}

// The files of one folder of the module's sources that include a header of
// another folder.
QStringList includersOf(const QString &folder, const QString &target)
{
    const QString src = sourceRoot();
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"%1/").arg(target),
                                     QRegularExpression::MultilineOption);
    QStringList files;
    QDirIterator it(src + "/" + folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && include.match(QString::fromUtf8(f.readAll())).hasMatch()) {
            files << QDir(src).relativeFilePath(file);
        }
    }
    return files;
}

// The sub-folder of a source path relative to the source root: its first
// component, "." for the files directly in the root.
QString folderOf(const QString &relative)
{
    const int slash = relative.indexOf('/');
    return slash < 0 ? QStringLiteral(".") : relative.left(slash);
}

// One include between two files of the tree, by their paths below the root.
struct Arrow {
    QString from;
    QString to;
};

// Every `#include "..."` of the tree's sources that names a file of the tree,
// resolved as the compiler's quote search does: beside the including file
// first, then from the root (the module's include directory).
QList<Arrow> includeArrows(const QString &root)
{
    QSet<QString> known;
    QDirIterator it(root, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        known.insert(QDir(root).relativeFilePath(it.next()));
    }
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                     QRegularExpression::MultilineOption);
    QList<Arrow> arrows;
    for (const QString &file : known) {
        QFile f(root + "/" + file);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        auto matches = include.globalMatch(QString::fromUtf8(f.readAll()));
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            const QString dir = QFileInfo(file).path();
            const QString beside = QDir::cleanPath(dir == "." ? target : dir + "/" + target);
            const QString fromRoot = QDir::cleanPath(target);
            if (known.contains(beside) && beside != file) {
                arrows.append({file, beside});
            } else if (known.contains(fromRoot) && fromRoot != file) {
                arrows.append({file, fromRoot});
            }
        }
    }
    return arrows;
}

// The strongly connected components (Tarjan) of the folder graph that the
// arrows make; each component as its sorted folder names.
QList<QStringList> folderComponents(const QList<Arrow> &arrows)
{
    QMap<QString, QSet<QString>> edges;
    for (const Arrow &arrow : arrows) {
        const QString a = folderOf(arrow.from);
        const QString b = folderOf(arrow.to);
        edges[a];
        edges[b];
        if (a != b) {
            edges[a].insert(b);
        }
    }
    QMap<QString, int> index;
    QMap<QString, int> low;
    QSet<QString> onStack;
    QStringList stack;
    QList<QStringList> components;
    std::function<void(const QString &)> visit = [&](const QString &node) {
        const int number = index.size();
        index[node] = number;
        low[node] = number;
        stack << node;
        onStack.insert(node);
        for (const QString &next : edges.value(node)) {
            if (!index.contains(next)) {
                visit(next);
                low[node] = std::min(low[node], low[next]);
            } else if (onStack.contains(next)) {
                low[node] = std::min(low[node], index[next]);
            }
        }
        if (low[node] == index[node]) {
            QStringList component;
            QString member;
            do {
                member = stack.takeLast();
                onStack.remove(member);
                component << member;
            } while (member != node);
            component.sort();
            components << component;
        }
    };
    for (auto it = edges.constBegin(); it != edges.constEnd(); ++it) {
        if (!index.contains(it.key())) {
            visit(it.key());
        }
    }
    return components;
}

// The arrows between folders of one component, as "file -> file" lines.
QString arrowsWithin(const QList<Arrow> &arrows, const QStringList &component)
{
    QStringList lines;
    for (const Arrow &arrow : arrows) {
        const QString a = folderOf(arrow.from);
        const QString b = folderOf(arrow.to);
        if (a != b && component.contains(a) && component.contains(b)) {
            lines << arrow.from + " -> " + arrow.to;
        }
    }
    lines.sort();
    return lines.join('\n');
}

} // namespace

// The message service sits below the dialogs (the first-start dialog comes in
// through a function it declares); tools, jobs and pages reach the main window
// through its narrow interface, and tools start jobs through the job list's
// slot.
TEST(GuiLayeringTest, LowerFoldersDoNotIncludeUpperOnes)
{
    ASSERT_TRUE(QDir(sourceRoot() + "/messages").exists());
    const struct {
        const char *folder;
        const char *target;
    } cuts[] = {
        {"messages", "dialogs"},  {"strategies", "mainwindow"}, {"jobs", "mainwindow"},
        {"pages", "mainwindow"},  {"strategies", "jobs"},       {"controller", "strategies"},
        {"jobeditor", "pages"},   {"qt3d", "mainwindow"},       {"viewer2d", "mainwindow"},
        {"settings", "mainwindow"}, {"import", "mainwindow"},   {"dialogs", "pages"},
    };
    for (const auto &cut : cuts) {
        const QStringList files = includersOf(cut.folder, cut.target);
        EXPECT_TRUE(files.isEmpty()) << cut.folder << " includes " << cut.target << ": "
                                     << files.join(", ").toStdString();
    }
}

// The search itself, on a tree made here: a cycle through a header found
// beside its includer, a root file, and a folder outside every cycle.
TEST(GuiLayeringTest, FolderComponentsFollowResolvedIncludes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const struct {
        const char *path;
        const char *text;
    } files[] = {
        {"a/A.cpp", "#include \"a/A.h\"\n#include \"b/B.h\"\n"},
        {"a/A.h", ""},
        {"b/B.h", "#include \"Beside.h\"\n"},
        {"b/Beside.h", "#include \"Root.h\"\n"},
        {"Root.h", ""},
        {"Root.cpp", "#include \"a/A.h\"\n#include \"missing/None.h\"\n"},
        {"c/C.cpp", "#include \"a/A.h\"\n  #  include \"b/B.h\"\n"},
    };
    for (const auto &file : files) {
        const QString path = root + "/" + file.path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.text);
    }
    const QList<Arrow> arrows = includeArrows(root);
    QList<QStringList> components = folderComponents(arrows);
    std::sort(components.begin(), components.end(),
              [](const QStringList &x, const QStringList &y) { return x.size() > y.size(); });
    ASSERT_EQ(components.size(), 2);
    EXPECT_EQ(components[0], (QStringList{".", "a", "b"}));
    EXPECT_EQ(components[1], (QStringList{"c"}));
    EXPECT_EQ(arrowsWithin(arrows, components[0]).toStdString(),
              "Root.cpp -> a/A.h\na/A.cpp -> b/B.h\nb/Beside.h -> Root.h");
}

// Include cycles between sub-folders stay small, and the pairs that were
// taken apart do not grow back into one cycle by a detour through a third
// folder.
TEST(GuiLayeringTest, FolderCyclesStaySmallAndCutPairsApart)
{
    const QList<Arrow> arrows = includeArrows(sourceRoot());
    ASSERT_FALSE(arrows.isEmpty());
    const QList<QStringList> components = folderComponents(arrows);
    for (const QStringList &component : components) {
        EXPECT_LE(component.size(), 4) << component.join(' ').toStdString() << "\n"
                                       << arrowsWithin(arrows, component).toStdString();
    }
    const struct {
        const char *a;
        const char *b;
    } apart[] = {
        {"jobeditor", "pages"}, {"controller", "strategies"}, {"import", "mainwindow"},
        {"dialogs", "mainwindow"}, {"settings", "mainwindow"}, {"dialogs", "messages"},
        {"jobs", "strategies"}, {"dialogs", "pages"},
    };
    for (const auto &pair : apart) {
        for (const QStringList &component : components) {
            EXPECT_FALSE(component.contains(pair.a) && component.contains(pair.b))
                << pair.a << " and " << pair.b << " share a cycle: " << component.join(' ').toStdString() << "\n"
                << arrowsWithin(arrows, component).toStdString();
        }
    }
}

} // namespace kvt_GuiLayeringTest
