#include "shortcuts/QShortCutManager.h"

#include "config/ConfigFileHandler.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QWidget>

#include <memory>

namespace kvt_shortcuts_QShortCutManagerTest {

namespace {

// A fresh manager that reads `stored` as the user's earlier choices.
std::shared_ptr<QShortCutManager> managerWith(const QVariantMap &stored)
{
    ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("ShortCuts"), stored);
    QShortCutManager::releaseInstance();
    return QShortCutManager::getInstance();
}

std::unique_ptr<QAction> makeAction(const QString &name, const QKeySequence &key)
{
    auto action = std::make_unique<QAction>(name + QStringLiteral(" text"), nullptr);
    action->setObjectName(name);
    action->setShortcut(key);
    return action;
}

} // namespace

TEST(QShortCutManagerTest, FlagsFromTheWordAndFromTwoBooleansAgree)
{
    const struct {
        int word;
        bool visible;
        bool editable;
    } cases[] = {{0x0101, true, true}, {0x0001, true, false}, {0x0000, false, false}, {0x0100, false, true}};
    for (const auto &c : cases) {
        const ShortCutFlags fromWord(c.word);
        const ShortCutFlags fromBools(c.visible, c.editable);
        EXPECT_EQ(fromWord.visible, fromBools.visible) << c.word;
        EXPECT_EQ(fromWord.editable, fromBools.editable) << c.word;
    }
}

TEST(QShortCutManagerTest, RegistrationAppliesStoredKeysAndOwnersAreFound)
{
    auto manager = managerWith({{QStringLiteral("actionCleared"), QString()},
                                {QStringLiteral("actionMoved"), QStringLiteral("Ctrl+Shift+M")},
                                {QStringLiteral("nobodyHasThis"), QStringLiteral("Ctrl+Q")}});
    auto cleared = makeAction(QStringLiteral("actionCleared"), QKeySequence(QStringLiteral("F5")));
    auto moved = makeAction(QStringLiteral("actionMoved"), QKeySequence(QStringLiteral("F6")));
    auto kept = makeAction(QStringLiteral("actionKept"), QKeySequence(QStringLiteral("F7")));
    EXPECT_TRUE(manager->addAction(cleared.get(), 0x0101));
    EXPECT_TRUE(manager->addAction(moved.get(), ShortCutFlags(true, true)));
    EXPECT_TRUE(manager->addAction(kept.get(), 0x0001));
    EXPECT_TRUE(cleared->shortcut().isEmpty());
    EXPECT_EQ(moved->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    EXPECT_EQ(kept->shortcut(), QKeySequence(QStringLiteral("F7")));

    // A second registration changes nothing, the first flags stay.
    EXPECT_FALSE(manager->addAction(kept.get(), 0x0101));
    EXPECT_FALSE(manager->getActions().value(kept.get()).editable);

    QWidget host;
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("F7")), &host);
    shortcut->setObjectName(QStringLiteral("shortcutSeven"));
    EXPECT_TRUE(manager->addShortcut(shortcut, 0x0101));

    const struct {
        QKeySequence key;
        const char *owner;
    } owners[] = {
        {QKeySequence(Qt::Key_H), "fitInView"},
        {QKeySequence(Qt::Key_Return), "AcceptInput"},
        {QKeySequence(Qt::Key_F11), "toggleFullscreen"},
        {QKeySequence(QStringLiteral("Ctrl+Shift+M")), "actionMoved"},
        // The shortcut and the action share F7: the shortcut wins.
        {QKeySequence(QStringLiteral("F7")), "shortcutSeven"},
        {QKeySequence(QStringLiteral("F5")), ""},
        {QKeySequence(QStringLiteral("Ctrl+Alt+J")), ""},
    };
    for (const auto &o : owners) {
        EXPECT_EQ(manager->getShortCutOwner(o.key), QString::fromLatin1(o.owner))
            << o.key.toString().toStdString();
    }

    // The name nothing registers survives every later write.
    EXPECT_TRUE(manager->setShortCut(QStringLiteral("actionKept"), QKeySequence(QStringLiteral("Ctrl+K"))));
    EXPECT_EQ(kept->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    const QVariantMap stored =
        ConfigFileHandler::getInstance()->getQVariantMap(QStringLiteral("ShortCuts"), QVariantMap());
    EXPECT_EQ(stored.value(QStringLiteral("nobodyHasThis")).toString(), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(stored.value(QStringLiteral("actionKept")).toString(), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(stored.value(QStringLiteral("actionCleared")).toString(), QString());

    // After the action is destroyed its name is still stored, but nothing carries it.
    QAction *gone = moved.get();
    moved.reset();
    EXPECT_FALSE(manager->getActions().contains(gone));
    EXPECT_FALSE(manager->setShortCut(QStringLiteral("actionMoved"), QKeySequence(QStringLiteral("Ctrl+M"))));
    EXPECT_EQ(manager->getStoredShortCuts().value(QStringLiteral("actionMoved")).toString(), QStringLiteral("Ctrl+M"));
    // A built-in name only adds a stored entry; its key stays taken.
    EXPECT_FALSE(manager->setShortCut(QStringLiteral("fitInView"), QKeySequence(QStringLiteral("Ctrl+F"))));
    EXPECT_EQ(manager->getShortCutOwner(QKeySequence(Qt::Key_H)), QStringLiteral("fitInView"));
    QShortCutManager::releaseInstance();
}

TEST(QShortCutManagerTest, TheBuiltInTableHoldsTwentyTwoKeys)
{
    auto manager = managerWith({});
    const auto table = manager->getDefaultShortCuts();
    EXPECT_EQ(table.size(), 22);
    EXPECT_EQ(table.value(QKeySequence(QKeySequence::Undo)).first, QStringLiteral("Undo"));
    EXPECT_EQ(table.value(QKeySequence(Qt::Key_Plus)).first, QStringLiteral("MoveUpwards"));
    EXPECT_TRUE(table.value(QKeySequence(Qt::Key_Return)).second.isEmpty());
    QShortCutManager::releaseInstance();
}

TEST(QShortCutManagerTest, TheStoredMapIsValidXmlWithPortableText)
{
    auto manager = managerWith({});
    auto action = makeAction(QStringLiteral("actionStored"), QKeySequence());
    manager->addAction(action.get(), 0x0101);
    manager->setShortCut(QStringLiteral("actionStored"), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_PageDown));
    auto config = ConfigFileHandler::getInstance();
    ASSERT_TRUE(config->save());
    QFile file(config->getFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("variantmap")));
    EXPECT_TRUE(xml.contains(QStringLiteral("actionStored")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Ctrl+Shift+PgDown"))) << xml.toStdString();

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        GTEST_SKIP() << "xmllint not installed";
    }
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), config->getFilePath()});
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    QShortCutManager::releaseInstance();
}

} // namespace kvt_shortcuts_QShortCutManagerTest
