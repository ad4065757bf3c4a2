// Elements of another project's standard layouts imported into the open
// project: names and output files of the copies, the types and layouts
// read, fresh ids where the project knows an id already, and a project that
// still opens with unique ids after saving.
#include "dialogs/AnnotationImportDlg.h"

#include "AnnotationImportTestSupport.h"

#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementDist.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "widgets/QMultiComboBox.h"

#include "LogCapture.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace kvt_dialogs_AnnotationImportProjectTest {

// Saves elements into the layouts of one project on disk, opens another and lets parseQVP copy
// them over. The free functions build the source elements, and saveAnnotations must store them
// before the import reads the project file. The copies are then looked up in the open project's
// layouts and model and compared in name, order, output file, status and id. The last test imports
// a project into itself, where each id read is already in use, and then saves and reopens it to
// see that the ids stay unique.
inline namespace local {

std::shared_ptr<Element> make(int type)
{
    return ElementFactory::getInstance()->createElement(type);
}

// A distance of length 3 parallel to the y axis at the given x; points are homogeneous, with 1 as
// the fourth coordinate.
std::shared_ptr<Element> dist(const QString &name, double x)
{
    auto d = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    d->setName(name);
    d->setStartPoint((cv::Mat_<double>(4, 1) << x, 0.0, 0.0, 1.0));
    d->setEndPoint((cv::Mat_<double>(4, 1) << x, 3.0, 0.0, 1.0));
    return d;
}

// An element with a finished job. Output file and status are set on purpose, so that a test can
// see the import replace the one and reset the other. The type must be one whose element is an
// ElementProcessable, because the cast is used directly.
std::shared_ptr<Element> job(int type, const QString &name, const QString &output)
{
    auto e = make(type);
    e->setName(name);
    auto *p = dynamic_cast<ElementProcessable *>(e.get());
    p->setOutputFile(output);
    p->setProcessStatus(ElementProcessable::JOB_DONE);
    return e;
}

// A drawing three levels deep: the group holds one line, and the line holds two points at (1, 2,
// 0) and (4, 2, 0). The depth matters for the id test, where children and grandchildren need new
// ids as well.
std::shared_ptr<Element> vectorDrawing(const QString &name)
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(qvdefs::TYPE_VECTORIZERGROUP));
    group->setName(name);
    auto line = make(qvdefs::TYPE_VECLINE);
    for (double x : {1.0, 4.0}) {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(qvdefs::TYPE_VECPOINT));
        p->setPosition((cv::Mat_<double>(4, 1) << x, 2.0, 0.0, 1.0));
        line->addChild(p);
    }
    group->addChild(line);
    return group;
}

// Keeps order and duplicates, so a comparison also checks the sequence in which elements were
// added.
QStringList names(const QList<std::shared_ptr<Element>> &elements)
{
    QStringList out;
    for (const auto &e : elements) {
        out << e->getName();
    }
    return out;
}

class AnnotationImportProjectTest : public ::testing::Test
{
protected:
    // Opens no project: each test first writes its projects and their annotations and opens one
    // afterwards.
    void SetUp() override { dir = kvtest::makeTempDir(QStringLiteral("annoqvp")); }

    std::shared_ptr<Element> layout(int view) { return ProjectManager::getInstance()->getStandardLayout(view); }

    QString dir;
    annoimport::OpenProject opened;
};

} // namespace

TEST_F(AnnotationImportProjectTest, CopiesOfTheOtherProjectsStandardLayouts)
{
    annoimport::Project here(dir + QStringLiteral("/here"), QStringLiteral("Here"));
    here.write();
    annoimport::Project other(dir + QStringLiteral("/other"), QStringLiteral("Other"));
    other.write();
    other.addCustomLayout(QStringLiteral("Free"));
    // The output files are placed beside the other project's layout, so a copy that kept its old
    // path would be caught by the check against this project's folder.
    const QString otherResults = QFileInfo(other.top()).absolutePath();
    ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(
        other.top(), {dist(QStringLiteral("D1"), 1.0),
                      job(qvdefs::TYPE_SECTION, QStringLiteral("Section_3"), otherResults + "/Section_3.kvo"),
                      job(qvdefs::TYPE_TRANSFORM, QStringLiteral("Align"), otherResults + "/Align.qvp"),
                      job(qvdefs::TYPE_WEB, QStringLiteral("Web"), QString())}));
    ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(other.front(), {dist(QStringLiteral("FrontD"), 2.0)}));
    ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(other.layout("Free"), {dist(QStringLiteral("Hidden"), 3.0)}));

    ASSERT_TRUE(opened.open(here.file()));
    const auto top = layout(qvdefs::PROJECTION_TOP);
    const auto front = layout(qvdefs::PROJECTION_FRONT);
    ASSERT_TRUE(top && front);
    // The import appends, so everything from this index on is new.
    const int topBefore = top->getChildList().size();

    AnnotationImportDlg dialog;
    EXPECT_EQ(dialog.parseQVP(other.file()), 0);

    // Last to first: the layout's order reversed.
    const QList<std::shared_ptr<Element>> added = top->getChildList().mid(topBefore);
    // The distance keeps its plain name, while the elements with a job get "_copy". The web
    // element loses its name "Web" and comes back as "_copy" alone.
    ASSERT_EQ(names(added), (QStringList{"_copy", "Align_copy", "Section_3_copy", "D1"}));
    EXPECT_EQ(added[0]->getType(), qvdefs::TYPE_WEB);
    EXPECT_EQ(added[1]->getType(), qvdefs::TYPE_TRANSFORM);
    EXPECT_EQ(added[2]->getType(), qvdefs::TYPE_SECTION);
    const QString hereRoot = QDir(dir + QStringLiteral("/here")).absolutePath();
    // Index 1, the alignment tool, is left out and checked separately below.
    struct Expect {
        int index;
        const char *file;
    } const copies[] = {{0, "_copy."}, {2, "Section_3_copy.kvo"}};
    for (const Expect &c : copies) {
        auto *p = dynamic_cast<ElementProcessable *>(added[c.index].get());
        ASSERT_TRUE(p);
        // The file is named after the copy. The web element had no output file to take an ending
        // from, so the expected name stops at the dot.
        EXPECT_EQ(QFileInfo(p->getOutputFile()).fileName(), QString::fromLatin1(c.file)) << p->getOutputFile().toStdString();
        // Both sides are absolute paths, so the prefix shows that the copy writes into the open
        // project and not into the one it came from.
        EXPECT_TRUE(QFileInfo(p->getOutputFile()).absoluteFilePath().startsWith(hereRoot))
            << p->getOutputFile().toStdString();
        // The source was saved as JOB_DONE, but the result was not brought along, so the copy
        // starts again at 0.
        EXPECT_EQ(p->getProcessStatus(), 0);
        EXPECT_TRUE(annoimport::OpenProject::model()->getElementByUuid(added[c.index]->getUuid()));
    }
    // The project gives an alignment tool no output file: the copy has none.
    EXPECT_TRUE(dynamic_cast<ElementProcessable *>(added[1].get())->getOutputFile().isEmpty());
    EXPECT_EQ(dynamic_cast<ElementProcessable *>(added[1].get())->getProcessStatus(), 0);
    // The front layout is read as well, and its element goes to the front layout here, not to the
    // plan.
    EXPECT_TRUE(names(front->getChildList()).contains(QStringLiteral("FrontD")));
    // The custom layout is never read.
    for (const auto &e : annoimport::OpenProject::model()->getElements(true)) {
        EXPECT_NE(e->getName(), QStringLiteral("Hidden"));
    }

    // Again: the names already taken get a counter.
    const int topMiddle = top->getChildList().size();
    dialog.parseQVP(other.file());
    // The counter starts at 0 and follows the suffix: "Align_copy" is taken, so the next is
    // "Align_copy_0". The distance gets no counter, so the layout now holds two elements named D1.
    EXPECT_EQ(names(top->getChildList().mid(topMiddle)),
              (QStringList{"_copy_0", "Align_copy_0", "Section_3_copy_0", "D1"}));
}

TEST_F(AnnotationImportProjectTest, OnlyCheckedTypesAndReadableProjects)
{
    annoimport::Project here(dir + QStringLiteral("/here"), QStringLiteral("Here"));
    here.write();
    annoimport::Project other(dir + QStringLiteral("/other"), QStringLiteral("Other"));
    other.write();
    ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(
        other.top(), {dist(QStringLiteral("D1"), 1.0), job(qvdefs::TYPE_SECTION, QStringLiteral("S"), "S.kvo")}));
    kvtest::writeFileText(dir + QStringLiteral("/broken.qvp"), "this is no project");
    ASSERT_TRUE(opened.open(here.file()));
    const int before = annoimport::OpenProject::model()->elementCount();

    AnnotationImportDlg dialog;
    // An unreadable project: message 214, nothing added; a missing one: nothing.
    {
        // Accepts the message box and counts how often one appeared. The block ends its scope
        // before the import that is meant to succeed.
        kvtest::Answering answers([](QDialog &d) { d.accept(); });
        dialog.parseQVP(dir + QStringLiteral("/broken.qvp"));
        dialog.parseQVP(dir + QStringLiteral("/missing.qvp"));
        // Two failing imports but one message: it belongs to the broken file, and the missing file
        // is passed over without a dialog.
        ASSERT_EQ(answers.runs, 1);
        EXPECT_TRUE(answers.last.text.contains(QStringLiteral("project file could not be read")));
    }
    // Compared after both failures, so neither may have left part of an import behind.
    EXPECT_EQ(annoimport::OpenProject::model()->elementCount(), before);

    // Only the checked row (Distance) is imported.
    auto *types = dialog.findChild<QMultiComboBox *>(QStringLiteral("cb_types_QVP"));
    ASSERT_TRUE(types);
    for (int row = 0; row < types->count(); ++row) {
        // Sets every row explicitly, so the outcome does not depend on which types the dialog
        // checks by default.
        types->setItemChecked(row, types->itemText(row) == QStringLiteral("Distance"));
    }
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    dialog.parseQVP(other.file());
    // The section is skipped with a log entry, which shows that it was read and then rejected by
    // type.
    EXPECT_TRUE(log.contains(QStringLiteral("Elem not activated: ")));
    const auto top = layout(qvdefs::PROJECTION_TOP);
    QStringList sections;
    for (const auto &e : annoimport::OpenProject::model()->getElementsOfType(qvdefs::TYPE_SECTION)) {
        sections << e->getName();
    }
    // The name to look for is the one a copy would get: "S" would have become "S_copy".
    EXPECT_FALSE(sections.contains(QStringLiteral("S_copy")));
    EXPECT_TRUE(names(top->getChildList()).contains(QStringLiteral("D1")));
}

TEST_F(AnnotationImportProjectTest, ACopyOfTheOpenProjectGetsFreshIds)
{
    annoimport::Project here(dir + QStringLiteral("/here"), QStringLiteral("Here"));
    here.write();
    const QString results = QFileInfo(here.top()).absolutePath();
    auto drawing = vectorDrawing(QStringLiteral("Vectorize_Top"));
    dynamic_cast<ElementProcessable *>(drawing.get())->setOutputFile(results + "/Vectorize_Top.dwg");
    ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(here.top(), {dist(QStringLiteral("D1"), 1.0), drawing}));
    ASSERT_TRUE(opened.open(here.file()));
    MVCModelBase *model = annoimport::OpenProject::model();
    auto groups = model->getElementsOfType(qvdefs::TYPE_VECTORIZERGROUP);
    ASSERT_EQ(groups.size(), 1);
    // Kept as a pointer, because after the import it is the reliable way to tell the original from
    // its copy.
    const auto original = groups.first();
    // Ids of everything in the project before the import; none of the copied elements may have one
    // of them.
    QSet<QUuid> originalIds;
    for (const auto &e : model->getElements(true)) {
        originalIds.insert(e->getUuid());
    }

    AnnotationImportDlg dialog;
    // The project is imported into itself, so each id in the file collides with one already in the
    // model.
    dialog.parseQVP(here.file());

    groups = model->getElementsOfType(qvdefs::TYPE_VECTORIZERGROUP);
    ASSERT_EQ(groups.size(), 2);
    // Does not assume which of the two groups the model lists first.
    const auto copy = groups.first() == original ? groups.last() : groups.first();
    EXPECT_EQ(copy->getName(), QStringLiteral("Vectorize_Top_copy"));
    const auto lines = copy->getChildren(qvdefs::TYPE_VECLINE, false);
    ASSERT_EQ(lines.size(), 1);
    const auto points = lines.first()->getChildren(qvdefs::TYPE_VECPOINT, false);
    ASSERT_EQ(points.size(), 2);
    // Covers all levels of the copy: the group, its line and both points.
    for (const auto &e : QList<std::shared_ptr<Element>>{copy, lines.first(), points[0], points[1]}) {
        EXPECT_FALSE(originalIds.contains(e->getUuid())) << e->typeName().toStdString();
    }
    // The original keeps its line and points.
    ASSERT_EQ(original->getChildren(qvdefs::TYPE_VECLINE, false).size(), 1);
    // If the copied points had kept their ids or parents, the original line could have lost or
    // gained points.
    EXPECT_EQ(original->getChildren(qvdefs::TYPE_VECLINE, false).first()->getChildren(qvdefs::TYPE_VECPOINT, false).size(),
              2);

    // Saved and opened again: every id once, both drawings with their line.
    opened.save();
    ASSERT_TRUE(opened.open(here.file()));
    // Fetched again after reopening, so that the checks below look at the newly loaded project.
    model = annoimport::OpenProject::model();
    // An element may be listed more than once (a root that is also a
    // child); two different elements must not share an id.
    QHash<QUuid, const Element *> seen;
    for (const auto &e : model->getElements(true)) {
        // An id not seen before yields the element itself, so the comparison holds. The same
        // element listed twice yields the same pointer and passes too; a different element with
        // that id yields the earlier pointer and fails.
        const Element *first = seen.value(e->getUuid(), e.get());
        EXPECT_EQ(first, e.get()) << e->typeName().toStdString() << " " << e->getName().toStdString();
        seen.insert(e->getUuid(), e.get());
    }
    groups = model->getElementsOfType(qvdefs::TYPE_VECTORIZERGROUP);
    ASSERT_EQ(groups.size(), 2);
    for (const auto &g : groups) {
        const auto l = g->getChildren(qvdefs::TYPE_VECLINE, false);
        // Checked for both groups, because a clash of ids in the saved file could attach the line
        // or its points to the wrong drawing.
        ASSERT_EQ(l.size(), 1) << g->getName().toStdString();
        EXPECT_EQ(l.first()->getChildren(qvdefs::TYPE_VECPOINT, false).size(), 2);
    }
    // The original distance and its copy, which share the name D1 but count as two elements.
    EXPECT_EQ(model->getElementsOfType(qvdefs::TYPE_DIST).size(), 2);
}

} // namespace kvt_dialogs_AnnotationImportProjectTest
