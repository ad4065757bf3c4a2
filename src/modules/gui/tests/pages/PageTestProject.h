/*
 * Builds a small project on disk for page tests, loads it through the ProjectManager and shows
 * elements in a real job editor dock. SetUp goes from files to index, to model, to dock, and each
 * step uses the one before; TearDown runs backwards. Derived fixtures call both and use show to
 * bring an element's page up and typeInto to enter numbers.
 */
#pragma once

#include "jobeditor/MVCJobEditorDock.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"

#include "TestEnv.h"
#include "../project/ReleaseProject.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <QMap>
#include <QStandardItem>
#include <QStandardItemModel>

namespace kvtest {

// A project "Site" whose scan index holds Alpha, Bravo (cluster North),
// Charlie and Delta (South), read into the manager's model, with the job
// editor dock registered as a view of the model.
class PageTestProject : public ::testing::Test
{
public:
    void SetUp() override
    {
        dir = makeTempDir("pages");
        auto qvp = std::make_shared<QvpFileHandler>(dir + "/Site.qvp");
        qvp->setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
        QDir().mkpath(qvp->getOrthoFolder());
        cloudDir = dir + "/Site_PointClouds";
        QDir().mkpath(cloudDir);
        QByteArray scans;
        const char *const names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
        for (int id = 0; id < 4; ++id) {
            const QByteArray name(names[id]);
            // Scan ids start at 1 while the loop starts at 0: id 2 writes Charlie.zrd and an entry
            // with scan id 3 in cluster South.
            writeFile(cloudDir + "/" + name + ".zrd", "ZRD " + name);
            scans += "<Scan id=\"" + QByteArray::number(id + 1) + "\" cluster=\"" + (id < 2 ? "North" : "South")
                     + "\"><FilePath type=\"zrd\">" + name + ".zrd</FilePath><Name>" + name + "</Name></Scan>";
        }
        writeFile(cloudDir + "/Site.zrdx", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                           "<ZRDX version=\"1.0\">\n<Scans>"
                                               + scans + "</Scans>\n</ZRDX>\n");
        // The index file must be complete before ZRDx is created from its path.
        index = std::make_shared<zrd::ZRDx>(cloudDir + "/Site.zrdx");
        manager()->setQvpFile(qvp);
        manager()->setScanIndex(index);
        model = manager()->requestNewModel();
        ASSERT_TRUE(manager()->importScansTag(index));
        for (const auto &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(element);
            scan->setZRDx(index);
            byName[element->getName()] = scan;
        }
        // The map is keyed by name, so a missing scan or a repeated name gives fewer than four
        // entries.
        ASSERT_EQ(byName.size(), 4);
        dock = std::make_unique<MVCJobEditorDock>();
        dock->setModel(model);
        // Registered after the import, so the dock is not notified while the scans are being
        // added.
        model->registerView(dock.get());
    }

    void TearDown() override
    {
        // The model was given a plain pointer to the dock, so it must let go of it before the dock
        // is destroyed.
        model->unregisterView(dock.get());
        dock.reset();
        kvtest::releaseProject();
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    static void writeFile(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Makes the element current in the dock, which shows its page.
    void show(const std::shared_ptr<Element> &element)
    {
        // Clearing the old selection first leaves the element as the only selected one when the
        // model notifies the dock.
        for (const auto &other : model->getSelectedElements()) {
            other->setSelected(false);
        }
        element->setSelected(true);
        model->updateElement(element, false);
    }

    // Types text into a number field as a user does: the old text selected,
    // the new one key by key (afterKey runs after each), then Return.
    static void typeInto(QAbstractSpinBox *box, const QString &text, const std::function<void()> &afterKey = {})
    {
        box->setFocus();
        box->selectAll();
        for (const QChar ch : text) {
            // toLatin1 gives 0 for a character outside Latin-1, so text must stay within that
            // range.
            QTest::keyClick(box, ch.toLatin1());
            if (afterKey) {
                afterKey();
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
    }

    static QStandardItem *rowOf(const QStandardItemModel *tree, const QString &text)
    {
        const QList<QStandardItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // Returns null when no row matches and also when several do, so the text must be unique in
        // the whole tree.
        return found.size() == 1 ? found.first() : nullptr;
    }

    QString dir;
    QString cloudDir;
    std::shared_ptr<zrd::ZRDx> index;
    MVCModelBase *model = nullptr;
    std::unique_ptr<MVCJobEditorDock> dock;
    QMap<QString, std::shared_ptr<ElementScan>> byName;
};

} // namespace kvtest
