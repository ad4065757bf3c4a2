/*
 * Exercises the manager's saveElements call, which collects a sheet's children into a layout
 * handler, writes them to the layout's file and, when the last argument is true, takes them and
 * the root out of the model. The fixture builds a small element tree, a view whose base element is
 * the sheet, and a real file for the handler. The tests then compare the model, the handler's
 * annoElements and the file on disk.
 */
#include "ProjectManager.h"

#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "layout/KvoFileHandler.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "elements/annotation/ElementText.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kvt_project_ProjectManagerLayoutsTest {

inline namespace local {

// Empty callbacks are enough here: what the tests need from the view is the base element given in
// SetUp, which tells saveElements which sheet is meant.
class SheetView : public MVCViewBase
{
public:
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element>) override {}
    void removeElement(std::shared_ptr<Element>) override {}
};

// A sheet under a root element, with a text and a nested section that has a
// height point of its own, all in the project's model.
class ProjectManagerLayoutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = manager()->requestNewModel();
        auto factory = ElementFactory::getInstance();
        root = factory->createElement(1001);
        sheet = factory->createElement(1008);
        text = factory->createElement(1007);
        nested = factory->createElement(1008);
        point = factory->createElement(1015);
        root->addChild(sheet);
        sheet->addChild(text);
        sheet->addChild(nested);
        nested->addChild(point);
        // The true flag brings in the whole subtree: tests later find text and nested by uuid
        // although just root is passed.
        model->updateElement(root, true);
        view.setBaseElement(sheet);
        std::dynamic_pointer_cast<ElementText>(text)->setText(QStringLiteral("Door 1"));
        layoutPath = kvtest::makeTempDir("sheet") + "/Sheet.kvo";
        QFile file(layoutPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLayout);
        file.close();
        layout = std::make_shared<KvoFileHandler>(layoutPath);
        layout->setAutoClearRelations(false);
    }

    void TearDown() override
    {
        for (const auto &element : {root, sheet, text, nested, point}) {
            element->clearRelations();
        }
        // Fetch, detach, delete, in this order: the shared manager must not keep a pointer to a
        // deleted model.
        MVCModelBase *current = manager()->getMVCModel();
        manager()->setMVCModel(nullptr);
        delete current;
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    MVCModelBase *model = nullptr;
    std::shared_ptr<Element> root, sheet, text, nested, point;
    SheetView view;
    std::shared_ptr<KvoFileHandler> layout;
    QString layoutPath;
    static constexpr const char *kLayout = "<?xml version='1.0' encoding='utf-8'?><KVO version='4'>"
                                           "<Sheet type='layout'><Size u='0' v='0'/></Sheet><Annotation/></KVO>";
};

} // namespace

TEST_F(ProjectManagerLayoutsTest, WindowWithoutLayoutFileChangesNothing)
{
    const int count = model->elementCount();
    EXPECT_TRUE(manager()->saveElements(nullptr, &view, true));
    EXPECT_EQ(model->elementCount(), count);
    EXPECT_TRUE(model->getEntries().isEmpty());
}

TEST_F(ProjectManagerLayoutsTest, CollectsTheSheetsOwnAnnotations)
{
    // Starting from a disabled model shows that saveElements leaves it enabled even if it was not
    // so before the call.
    const int count = model->elementCount();
    model->setEnabled(false);
    EXPECT_TRUE(manager()->saveElements(layout, &view, false));
    // Direct children in child order: point belongs to nested and is not listed.
    EXPECT_EQ(layout->annoElements, (QList<std::shared_ptr<Element>>{text, nested}));
    EXPECT_EQ(model->elementCount(), count);
    EXPECT_TRUE(model->isEnabled());
}

TEST_F(ProjectManagerLayoutsTest, RemovalTakesAnnotationsAndRootOut)
{
    struct Case {
        bool standardNested;
    } cases[] = {{false}, {true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.standardNested);
        // The framework has already run SetUp, so that tree is taken down first and each case gets
        // a fresh one; the last is left to the framework's TearDown.
        TearDown();
        SetUp();
        std::dynamic_pointer_cast<ElementBaseSection>(nested)->setStandardView(c.standardNested);
        ASSERT_TRUE(manager()->saveElements(layout, &view, true));
        EXPECT_FALSE(model->getElementByUuid(text->getUuid()));
        // A nested section in standard view stays in the model, yet it is still collected for the
        // file, as the last check shows.
        EXPECT_EQ(static_cast<bool>(model->getElementByUuid(nested->getUuid())), c.standardNested);
        EXPECT_FALSE(model->getElementByUuid(root->getUuid()));
        EXPECT_FALSE(root->getChildList().contains(sheet));
        EXPECT_TRUE(model->getEntries().isEmpty());
        EXPECT_TRUE(model->isEnabled());
        EXPECT_EQ(layout->annoElements, (QList<std::shared_ptr<Element>>{text, nested}));
    }
}

TEST_F(ProjectManagerLayoutsTest, AnnotationsAreWrittenToTheLayoutFile)
{
    ASSERT_TRUE(manager()->saveElements(layout, &view, true));
    KvoFileHandler reread(layoutPath);
    reread.setAutoClearRelations(false);
    ASSERT_FALSE(reread.annoElements.isEmpty());
    const auto back = std::dynamic_pointer_cast<ElementText>(reread.annoElements.first());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getText(), "Door 1");
    EXPECT_EQ(back->getUuid(), text->getUuid());
}

TEST_F(ProjectManagerLayoutsTest, FailedWriteRemovesNothing)
{
    const int count = model->elementCount();
    kvtest::LogCapture log;
    {
        // The limit is smaller than the layout text, so the write fails; the scope lifts it before
        // the checks. The old file must survive byte for byte, so it cannot be truncated ahead of
        // a successful write.
        kvtest::FileSizeLimit limit(16);
        EXPECT_FALSE(manager()->saveElements(layout, &view, true));
    }
    EXPECT_TRUE(log.contains("saveElements could not write the layout file"));
    EXPECT_EQ(model->elementCount(), count);
    EXPECT_TRUE(model->getElementByUuid(text->getUuid()));
    EXPECT_TRUE(model->getElementByUuid(root->getUuid()));
    EXPECT_TRUE(model->isEnabled());
    EXPECT_EQ(kvtest::readAll(layoutPath), QByteArray(kLayout));
}

TEST(ProjectManagerLayoutsNoProjectTest, WithoutProjectFalse)
{
    // The manager is shared, so this relies on earlier tests in the process having detached their
    // model.
    ASSERT_EQ(ProjectManager::getInstance()->getMVCModel(), nullptr);
    EXPECT_FALSE(ProjectManager::getInstance()->saveElements(std::make_shared<KvoFileHandler>(), nullptr, true));
}

} // namespace kvt_project_ProjectManagerLayoutsTest
