#include "registration/TransformCalculator.h"
#include "../widgets/WidgetScreenshots.h"

#include "mainwindow/CloseMainWindow.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "geometry/Motions.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/ModalAnswer.h"
#include "mvc/MVCModelBase.h"
#include "shortcuts/QShortCutManager.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>
#include <random>

namespace kvt_registration_TransformCalculatorTest {

inline namespace local {

using Points = std::vector<Eigen::Vector3d>;

QList<cv::Mat_<double>> toMats(const Points &points)
{
    QList<cv::Mat_<double>> out;
    for (const Eigen::Vector3d &p : points) {
        out << (cv::Mat_<double>(4, 1) << p.x(), p.y(), p.z(), 1.0);
    }
    return out;
}

// The points of rows 0 to n-1 as the table shows them (metres).
Points tablePoints(QStandardItemModel *model, int n)
{
    Points out;
    for (int r = 0; r < n; ++r) {
        out.emplace_back(model->item(r, 1)->text().toDouble(), model->item(r, 2)->text().toDouble(),
                         model->item(r, 3)->text().toDouble());
    }
    return out;
}

// The least-squares motion (rigid, or similarity with scaling) that maps
// the point-cloud points onto the reference points.
Eigen::Matrix4d umeyama(const Points &from, const Points &to, bool scaling)
{
    Eigen::Matrix3Xd a(3, from.size());
    Eigen::Matrix3Xd b(3, to.size());
    for (size_t i = 0; i < from.size(); ++i) {
        a.col(i) = from[i];
        b.col(i) = to[i];
    }
    return Eigen::umeyama(a, b, scaling);
}

Eigen::Matrix4d toEigen(const cv::Mat_<double> &m)
{
    Eigen::Matrix4d out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out(r, c) = m(r, c);
        }
    }
    return out;
}

QStringList rowTexts(QAbstractItemModel *model, int row, int columns = 4)
{
    QStringList out;
    for (int c = 0; c < columns; ++c) {
        out << model->index(row, c).data().toString();
    }
    return out;
}

QStringList column0(QStandardItemModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        out << model->item(r, 0)->text();
    }
    return out;
}

// Twenty scattered points, a rotation about all three axes and a shift.
struct Scene {
    Points scan;
    Points reference;
};

Scene makeScene(double scale, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> spread(-20.0, 20.0);
    std::normal_distribution<double> jitter(0.0, noise > 0 ? noise : 1.0);
    const Eigen::Matrix3d rotation = (Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()) *
                                      Eigen::AngleAxisd(-0.05, Eigen::Vector3d::UnitY()) *
                                      Eigen::AngleAxisd(0.08, Eigen::Vector3d::UnitX()))
                                         .toRotationMatrix();
    const Eigen::Vector3d shift(512.25, -37.5, 4.125);
    Scene scene;
    for (int i = 0; i < 20; ++i) {
        const Eigen::Vector3d p(spread(rng), spread(rng), spread(rng) / 4);
        Eigen::Vector3d q = scale * rotation * p + shift;
        if (noise > 0) {
            q += Eigen::Vector3d(jitter(rng), jitter(rng), jitter(rng));
        }
        scene.scan.push_back(p);
        scene.reference.push_back(q);
    }
    return scene;
}

std::shared_ptr<ProjectManager> manager()
{
    return ProjectManager::getInstance();
}

class TransformCalculatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config = ConfigFileHandler::getInstance();
        config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
        model = manager()->requestNewModel();
        project = std::make_shared<QvpFileHandler>(dir.filePath(QStringLiteral("P.qvp")));
        manager()->setQvpFile(project);
        calc = std::make_unique<TransformCalculator>();
        calc->setModel(model);
    }
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        calc.reset();
        MVCModelBase *current = manager()->getMVCModel();
        manager()->setMVCModel(nullptr);
        delete current;
        manager()->setQvpFile(nullptr);
        config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
    }

    TransformCalculatorForm &ui() { return calc->form(); }
    void setMethod(int method) { ui().cb_transformationType->setCurrentIndex(method); }
    void fill(const Points &scan, const Points &reference, const QStringList &scanNames = {},
              const QStringList &refNames = {})
    {
        calc->setTablePoints(calc->scanModel(), toMats(scan), scanNames);
        calc->setTablePoints(calc->referenceModel(), toMats(reference), refNames);
    }
    Eigen::Matrix4d motion() const { return toEigen(calc->transformation()->getMotion()); }
    QStringList protocolLines(const QString &path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    std::shared_ptr<ConfigFileHandler> config;
    std::shared_ptr<QvpFileHandler> project;
    MVCModelBase *model = nullptr;
    std::unique_ptr<TransformCalculator> calc;
};

} // namespace

// ------------------------------------------------------------ calculation

TEST_F(TransformCalculatorTest, ShiftOfTenMetresInXGivesPureTranslationAndZeroResiduals)
{
    const Points scan = {{0, 0, 0}, {5, 0, 1}, {0, 4, 2}};
    Points reference;
    for (const auto &p : scan) {
        reference.push_back(p + Eigen::Vector3d(10, 0, 0));
    }
    fill(scan, reference);
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_NEAR(ui().sp_X->value(), 10.0, 1e-9);
    for (QMetricDoubleSpinBox *box : {ui().sp_Y, ui().sp_Z, ui().sp_rms}) {
        EXPECT_NEAR(box->value(), 0.0, 1e-9) << box->objectName().toStdString();
    }
    for (QDoubleSpinBox *box : {ui().sp_omega, ui().sp_phi, ui().sp_kappa}) {
        EXPECT_NEAR(box->value(), 0.0, 1e-9) << box->objectName().toStdString();
    }
    EXPECT_TRUE(motion().isApprox(umeyama(scan, reference, false), 1e-9));
    ASSERT_EQ(calc->residualModel()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        for (const QString &text : rowTexts(calc->residualModel(), r)) {
            EXPECT_EQ(std::abs(text.toDouble()), 0.0) << text.toStdString();
        }
    }
    EXPECT_TRUE(ui().pb_align->isEnabled());
}

// Each method against the independent least-squares fit of the same rows.
TEST_F(TransformCalculatorTest, MethodsAgreeWithUmeyama)
{
    struct Case {
        const char *what;
        int method;
        double scale;
        double noise;
        bool scaling;
    };
    const Case cases[] = {
        {"3D, noisy", TransformCalculator::METHOD_3D, 1.0, 0.01, false},
        {"3D Scale, points scaled by 2", TransformCalculator::METHOD_3D_SCALE, 2.0, 0.0, true},
        {"2D", TransformCalculator::METHOD_2D, 1.0, 0.01, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = makeScene(c.scale, c.noise, 7);
        if (c.method == TransformCalculator::METHOD_2D) {
            // A rotation about Z only, and Z values unrelated to each other.
            const Eigen::Matrix3d rz = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
            for (size_t i = 0; i < scene.scan.size(); ++i) {
                scene.reference[i] = rz * scene.scan[i] + Eigen::Vector3d(3, -2, 0);
                scene.reference[i].z() = 100.0 + i;
            }
        }
        fill(scene.scan, scene.reference);
        setMethod(c.method);
        ASSERT_TRUE(calc->onCalculate());

        // The rows as shown are what is computed.
        Points scan = tablePoints(calc->scanModel(), 20);
        Points reference = tablePoints(calc->referenceModel(), 20);
        if (c.method == TransformCalculator::METHOD_2D) {
            for (size_t i = 0; i < scan.size(); ++i) {
                scan[i].z() = 0;
                reference[i].z() = 0;
            }
        }
        const Eigen::Matrix4d expected = umeyama(scan, reference, c.scaling);
        const Eigen::Matrix4d got = motion();
        EXPECT_LT((got - expected).cwiseAbs().maxCoeff(), 1e-9) << got << "\n\n" << expected;
        EXPECT_NEAR(ui().sp_X->value(), expected(0, 3), 1e-4);
        EXPECT_NEAR(ui().sp_Y->value(), expected(1, 3), 1e-4);
        EXPECT_NEAR(ui().sp_Z->value(), expected(2, 3), 1e-4);
        const double scale = expected.block<3, 1>(0, 0).norm();
        EXPECT_NEAR(ui().sp_scale->value(), c.scaling ? scale : 1.0, 1e-8);
        if (c.scaling) {
            EXPECT_NEAR(scale, 2.0, 1e-5);
        }

        double sum = 0;
        for (size_t i = 0; i < scan.size(); ++i) {
            const Eigen::Vector3d d = (expected * scan[i].homogeneous()).head<3>() - reference[i];
            sum += d.squaredNorm();
            const QStringList row = rowTexts(calc->residualModel(), static_cast<int>(i));
            EXPECT_NEAR(row[0].toDouble(), d.norm(), 1.5e-4);
            EXPECT_NEAR(row[1].toDouble(), d.x(), 1.5e-4);
            EXPECT_NEAR(row[2].toDouble(), d.y(), 1.5e-4);
            EXPECT_NEAR(row[3].toDouble(), d.z(), 1.5e-4);
        }
        EXPECT_NEAR(ui().sp_rms->value(), std::sqrt(sum / scan.size()), 1e-4);
        if (c.method == TransformCalculator::METHOD_2D) {
            // Only the rounding of the shown rows remains.
            EXPECT_LT(ui().sp_rms->value(), 2e-4);
            EXPECT_NEAR(ui().sp_Z->value(), 0.0, 1e-12);
        }
    }
}

// The non-linear methods keep only the residuals their resampling leaves;
// without the Helmert part the motion is the identity.
TEST_F(TransformCalculatorTest, NonlinearMethodsAndHelmertSwitch)
{
    const Scene scene = makeScene(1.0, 0.02, 11);
    fill(scene.scan, scene.reference);
    const Points scan = tablePoints(calc->scanModel(), 20);
    const Points reference = tablePoints(calc->referenceModel(), 20);
    const Eigen::Matrix4d rigid = umeyama(scan, reference, false);

    setMethod(TransformCalculator::METHOD_3D_NONLINEAR);
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_EQ(ui().sp_rms->value(), 0.0);
    for (int r = 0; r < 20; ++r) {
        for (const QString &text : rowTexts(calc->residualModel(), r)) {
            EXPECT_EQ(text.toDouble(), 0.0);
        }
    }
    EXPECT_LT((motion() - rigid).cwiseAbs().maxCoeff(), 1e-9);

    setMethod(TransformCalculator::METHOD_2D_NONLINEAR);
    ASSERT_TRUE(calc->onCalculate());
    double sum = 0;
    for (int r = 0; r < 20; ++r) {
        const double dz = (rigid * scan[r].homogeneous()).z() - reference[r].z();
        sum += dz * dz;
        const QStringList row = rowTexts(calc->residualModel(), r);
        EXPECT_EQ(row[1].toDouble(), 0.0);
        EXPECT_EQ(row[2].toDouble(), 0.0);
        EXPECT_NEAR(row[3].toDouble(), dz, 1.5e-4);
        EXPECT_NEAR(row[0].toDouble(), std::abs(dz), 1.5e-4);
    }
    EXPECT_NEAR(ui().sp_rms->value(), std::sqrt(sum / 20), 1e-4);

    // Helmert off: identity, parameters 0, scale 1, sigmas still shown.
    ASSERT_FALSE(ui().cb_Helmert->isHidden());
    ui().cb_Helmert->setChecked(false);
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_TRUE(motion().isApprox(Eigen::Matrix4d::Identity(), 1e-15));
    for (QMetricDoubleSpinBox *box : {ui().sp_X, ui().sp_Y, ui().sp_Z}) {
        EXPECT_EQ(box->value(), 0.0);
    }
    for (QDoubleSpinBox *box : {ui().sp_omega, ui().sp_phi, ui().sp_kappa}) {
        EXPECT_EQ(box->value(), 0.0);
    }
    EXPECT_EQ(ui().sp_scale->value(), 1.0);
    EXPECT_GT(ui().sp_sX->value(), 0.0);
}

TEST_F(TransformCalculatorTest, UsesTheCommonRowsAndNeedsThreePairs)
{
    const Scene scene = makeScene(1.0, 0.01, 3);
    const Points scan(scene.scan.begin(), scene.scan.begin() + 4);
    const Points reference(scene.reference.begin(), scene.reference.begin() + 5);
    fill(scan, reference);
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_EQ(calc->residualModel()->rowCount(), 4);
    const Eigen::Matrix4d expected =
        umeyama(tablePoints(calc->scanModel(), 4), tablePoints(calc->referenceModel(), 4), false);
    EXPECT_LT((motion() - expected).cwiseAbs().maxCoeff(), 1e-9);

    // Two pairs: nothing changes, not even the shown results.
    const cv::Mat_<double> before = calc->transformation()->getMotion().clone();
    const double x = ui().sp_X->value();
    calc->scanModel()->removeRows(2, 2);
    EXPECT_FALSE(calc->onCalculate());
    EXPECT_EQ(cv::norm(calc->transformation()->getMotion(), before, cv::NORM_INF), 0.0);
    EXPECT_EQ(ui().sp_X->value(), x);
    EXPECT_EQ(calc->residualModel()->rowCount(), 4);
    EXPECT_TRUE(ui().pb_align->isEnabled());
}

TEST_F(TransformCalculatorTest, MethodChangeDiscardsTheMotionAndSetsTheOptions)
{
    struct Case {
        int method;
        bool parameters;
        bool newProject;
        bool helmertShown;
    };
    const Case cases[] = {{0, true, false, false}, {1, true, false, false}, {2, true, true, false},
                          {3, false, true, true},  {4, false, true, true}};
    const Scene scene = makeScene(1.0, 0.0, 5);
    fill(scene.scan, scene.reference);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        setMethod(c.method == 1 ? 0 : 1);
        ASSERT_TRUE(calc->onCalculate());
        ui().cb_Helmert->setChecked(false);
        setMethod(c.method);
        EXPECT_TRUE(calc->transformation()->getMotion().empty());
        EXPECT_FALSE(ui().pb_align->isEnabled());
        EXPECT_EQ(ui().gb_transform->isEnabled(), c.parameters);
        EXPECT_EQ(ui().cb_newProject->isChecked(), c.newProject);
        EXPECT_EQ(!ui().l_newProject->isHidden(), c.newProject);
        EXPECT_EQ(!ui().cb_Helmert->isHidden(), c.helmertShown);
        EXPECT_TRUE(ui().cb_Helmert->isChecked());
    }
}

// ------------------------------------------------------------ row actions

// After a header click the buttons and the menu act on the rows as shown.
TEST_F(TransformCalculatorTest, RowActionsFollowTheSortedDisplay)
{
    fill({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {}, {"C", "A", "B"});
    QTableView *view = ui().tw_refxyz;
    view->sortByColumn(0, Qt::AscendingOrder);
    ASSERT_EQ(view->model()->index(0, 0).data().toString(), "A");

    // Up on the shown first row changes nothing and keeps it selected.
    view->selectRow(0);
    ASSERT_TRUE(ui().pb_ref_up->isEnabled());
    emit ui().pb_ref_up->pressed();
    EXPECT_EQ(column0(calc->referenceModel()), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).data().toString(), "A");

    // Down on it exchanges the pairs of the shown rows "A" and "B".
    emit ui().pb_ref_do->pressed();
    EXPECT_EQ(column0(calc->referenceModel()), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).data().toString(), "A");

    // Remove on the shown second row removes "B".
    calc->runTableAction(view, 1, TransformCalculator::ACTION_REMOVE);
    EXPECT_EQ(column0(calc->referenceModel()), (QStringList{"C", "A"}));
    // Below the rows: nothing.
    calc->runTableAction(view, -1, TransformCalculator::ACTION_REMOVE);
    EXPECT_EQ(calc->referenceModel()->rowCount(), 2);

    // A calculation shows model order again.
    fill({{0, 0, 0}, {5, 0, 1}, {0, 4, 2}}, {{10, 0, 0}, {15, 0, 1}, {10, 4, 2}}, {}, {"Z", "Y", "X"});
    view->sortByColumn(0, Qt::AscendingOrder);
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Z");
}

// A header click sorts numbers by value and names in natural order.
TEST_F(TransformCalculatorTest, HeaderSortsByValue)
{
    fill({{9.5, 0, 0}, {10, 0, 0}, {-20, 0, 0}, {-3, 0, 0}}, {{9.5, 0, 0}, {10, 0, 0}, {-20, 0, 0}, {-3, 0, 0}}, {},
         {"P10", "P9", "P2", "A"});
    QTableView *view = ui().tw_refxyz;
    auto shown = [view](int column) {
        QStringList texts;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            texts << view->model()->index(r, column).data().toString();
        }
        return texts;
    };
    view->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(shown(1), (QStringList{"-20.0000", "-3.0000", "9.5000", "10.0000"}));
    view->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(shown(0), (QStringList{"A", "P2", "P9", "P10"}));
    view->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(shown(1), (QStringList{"10.0000", "9.5000", "-3.0000", "-20.0000"}));
}

TEST_F(TransformCalculatorTest, SwapTableRowsExchangesExactlyTwoRows)
{
    QStandardItemModel model;
    for (const char *name : {"a", "b", "c", "d"}) {
        model.appendRow(new QStandardItem(name));
    }
    TransformCalculator::swapTableRows(&model, 3, 1);
    EXPECT_EQ(column0(&model), (QStringList{"a", "d", "c", "b"}));
    TransformCalculator::swapTableRows(&model, 0, 1);
    EXPECT_EQ(column0(&model), (QStringList{"d", "a", "c", "b"}));
    TransformCalculator::swapTableRows(&model, 2, 2);
    TransformCalculator::swapTableRows(&model, 2, 9);
    EXPECT_EQ(column0(&model), (QStringList{"d", "a", "c", "b"}));
}

TEST_F(TransformCalculatorTest, ContextMenuActionsDiscardTheTransformation)
{
    const Scene scene = makeScene(1.0, 0.0, 9);
    const Points four(scene.scan.begin(), scene.scan.begin() + 4);
    fill(four, four);
    ASSERT_TRUE(calc->onCalculate());
    ASSERT_TRUE(ui().pb_align->isEnabled());

    calc->runTableAction(ui().tw_scanxyz, 0, TransformCalculator::ACTION_ADD_POINT);
    QStandardItemModel *scanModel = calc->scanModel();
    ASSERT_EQ(scanModel->rowCount(), 5);
    EXPECT_EQ(rowTexts(scanModel, 4), (QStringList{"New|5", "0.0000", "0.0000", "0.0000"}));
    EXPECT_EQ(scanModel->item(4, 1)->textAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(calc->transformation()->getMotion().empty());
    EXPECT_EQ(calc->residualModel()->rowCount(), 0);
    EXPECT_FALSE(ui().pb_align->isEnabled());
    EXPECT_TRUE(ui().pb_calc->isEnabled());

    calc->runTableAction(ui().tw_refxyz, 0, TransformCalculator::ACTION_REMOVE_ALL);
    EXPECT_EQ(calc->referenceModel()->rowCount(), 0);
    EXPECT_FALSE(ui().pb_calc->isEnabled());
    EXPECT_FALSE(ui().pb_find->isEnabled());
}

// ------------------------------------------------------------ tables

TEST_F(TransformCalculatorTest, UnitChangeRewritesEveryNumberAndHeader)
{
    fill({{1.2345, -2, 0.5}, {0, 1, 0}, {1, 0, 1}}, {{11.2345, -2, 0.5}, {10, 1, 0}, {11, 0, 1.0001}});
    ASSERT_TRUE(calc->onCalculate());
    const QStringList residualBefore = rowTexts(calc->residualModel(), 2);

    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
    EXPECT_EQ(calc->tableUnit(), qvdefs::UNIT_MILLIMETER);
    EXPECT_EQ(rowTexts(calc->scanModel(), 0), (QStringList{"0", "1234.5", "-2000.0", "500.0"}));
    EXPECT_EQ(rowTexts(calc->referenceModel(), 0), (QStringList{"0", "11234.5", "-2000.0", "500.0"}));
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(rowTexts(calc->residualModel(), 2)[c].toDouble(), residualBefore[c].toDouble() * 1000, 0.051);
        EXPECT_EQ(rowTexts(calc->residualModel(), 2)[c].section('.', 1).size(), 1);
    }
    EXPECT_EQ(calc->scanModel()->headerData(1, Qt::Horizontal).toString(), "X [mm]");
    EXPECT_EQ(calc->residualModel()->headerData(0, Qt::Horizontal).toString(), "Delta [mm]");
    EXPECT_EQ(calc->residualModel()->headerData(3, Qt::Horizontal).toString(), "dZ [mm]");

    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    EXPECT_EQ(rowTexts(calc->scanModel(), 0), (QStringList{"0", "1.2345", "-2.0000", "0.5000"}));
    EXPECT_EQ(calc->referenceModel()->headerData(3, Qt::Horizontal).toString(), "Z [m]");
    // A calculation in millimetres reads the cells in millimetres.
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
    ASSERT_TRUE(calc->onCalculate());
    EXPECT_NEAR(ui().sp_X->value(), 10.0, 1e-4);
}

// A number typed into the editor reads like the other numbers of the table,
// also in a sorted display.
TEST_F(TransformCalculatorTest, EditedNumbersKeepTheTableFormat)
{
    fill({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    QTableView *view = ui().tw_refxyz;
    view->sortByColumn(1, Qt::DescendingOrder);
    const QModelIndex shownFirst = view->model()->index(0, 1);
    ASSERT_EQ(shownFirst.data().toString(), "7.0000");
    ASSERT_TRUE(view->model()->setData(shownFirst, 0.5, Qt::EditRole));
    EXPECT_EQ(rowTexts(calc->referenceModel(), 2), (QStringList{"2", "0.5000", "8.0000", "9.0000"}));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
    // The display sorts by value: "500.0" last.
    ASSERT_EQ(view->model()->index(2, 1).data().toString(), "500.0");
    ASSERT_TRUE(view->model()->setData(view->model()->index(2, 3), -12.26, Qt::EditRole));
    EXPECT_EQ(rowTexts(calc->referenceModel(), 2), (QStringList{"2", "500.0", "8000.0", "-12.3"}));
}

TEST_F(TransformCalculatorTest, CopyPutsTheSelectedRowsInSelectionOrder)
{
    fill({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}, {"a", "b", "c"});
    QTableView *view = ui().tw_scanxyz;
    const QAbstractItemModel *shown = view->model();
    view->selectionModel()->select(shown->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(shown->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(copy.matches(QKeySequence::Copy));
    EXPECT_TRUE(calc->eventFilter(view, &copy));
    EXPECT_EQ(QApplication::clipboard()->text(), "c\t7.0000\t8.0000\t9.0000\na\t1.0000\t2.0000\t3.0000");
}

TEST_F(TransformCalculatorTest, ImportFromProjectListsHeightPointsAndPlacedFeatures)
{
    auto height = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    height->setName("HP");
    height->setNumber(7);
    height->setPoint3d((cv::Mat_<double>(4, 1) << 1, 2, 3, 1));
    model->updateElement(height, false);
    auto target =
        std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TARGET));
    target->setName("T1");
    target->setPosition((cv::Mat_<double>(4, 1) << 4, 5, 6, 1));
    model->updateElement(target, false);
    auto unplaced =
        std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    unplaced->setName("S-no-position");
    model->updateElement(unplaced, false);

    emit ui().pb_updatepoints->pressed();
    QStandardItemModel *scanModel = calc->scanModel();
    ASSERT_EQ(scanModel->rowCount(), 2);
    EXPECT_EQ(rowTexts(scanModel, 0), (QStringList{"HP|7", "1.0000", "2.0000", "3.0000"}));
    EXPECT_EQ(rowTexts(scanModel, 1), (QStringList{target->getName(), "4.0000", "5.0000", "6.0000"}));
    EXPECT_FALSE(scanModel->item(0, 4)->isEditable());
    EXPECT_FALSE(ui().pb_calc->isEnabled()); // no reference rows

    // All kinds unchecked: the table stays as it was.
    for (QCheckBox *box : {ui().cb_3dpoints, ui().cb_spheres, ui().cb_targets, ui().cb_points}) {
        box->setChecked(false);
    }
    calc->scanModel()->item(0, 0)->setText("edited");
    emit ui().pb_updatepoints->pressed();
    EXPECT_EQ(column0(scanModel), (QStringList{"edited", target->getName()}));

    // A point without a name shows its row number.
    calc->setTablePoints(scanModel, toMats({{0, 0, 0}, {1, 1, 1}}), {"x", ""});
    EXPECT_EQ(column0(scanModel), (QStringList{"x", "1"}));
}

// Find constellations: the task leaves the pairs in table order, the
// tables come back through the element and are calculated.
TEST_F(TransformCalculatorTest, FindConstellationsRebuildsTheTablesAndCalculates)
{
    fill({{0, 0, 0}, {5, 0, 1}, {0, 4, 2}}, {{10, 0, 0}, {15, 0, 1}, {10, 4, 2}}, {"a", "", "c"}, {"r0", "r1", ""});
    const std::shared_ptr<ElementTransform> before = calc->transformation();
    ui().sp_maxdiffauto->setValue(2.5);
    emit ui().pb_find->pressed();
    ASSERT_NE(calc->transformation(), before);
    EXPECT_EQ(calc->transformation()->getMaxDifference(), 2.5);
    EXPECT_EQ(calc->transformation()->getTransformType(), TransformCalculator::METHOD_3D);
    EXPECT_EQ(column0(calc->scanModel()), (QStringList{"a", "1", "c"}));
    EXPECT_EQ(column0(calc->referenceModel()), (QStringList{"r0", "r1", "2"}));
    EXPECT_NEAR(ui().sp_X->value(), 10.0, 1e-9);
    EXPECT_TRUE(ui().pb_align->isEnabled());
}

// ------------------------------------------------------------ apply

TEST_F(TransformCalculatorTest, ApplyInPlaceGivesTheProjectTheInverseOfTheLastCalculation)
{
    const Scene scene = makeScene(1.0, 0.01, 21);
    fill(scene.scan, scene.reference);
    ASSERT_TRUE(calc->onCalculate());
    const cv::Mat_<double> first = calc->transformation()->getMotion().clone();
    calc->onApply();

    const auto transforms = model->getElementsOfType(qvdefs::TYPE_TRANSFORM);
    ASSERT_EQ(transforms.size(), 1);
    auto inProject = std::dynamic_pointer_cast<ElementTransform>(transforms.first());
    const Eigen::Matrix4d firstInverse = toEigen(first).inverse();
    EXPECT_LT((toEigen(inProject->getMotion()) - firstInverse).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_TRUE(inProject->isSelected());
    // The calculator keeps the calculated motion.
    EXPECT_EQ(cv::norm(calc->transformation()->getMotion(), first, cv::NORM_INF), 0.0);

    // A new calculation leaves the project alone until the next Apply.
    // Half a metre off on one point: the adjustment converges to another motion.
    auto *moved = calc->referenceModel()->item(0, 1);
    moved->setText(QString::number(moved->text().toDouble() + 0.5, 'f', 4));
    ASSERT_TRUE(calc->onCalculate());
    const cv::Mat_<double> second = calc->transformation()->getMotion().clone();
    ASSERT_GT(cv::norm(first, second, cv::NORM_INF), 1e-6);
    EXPECT_LT((toEigen(inProject->getMotion()) - firstInverse).cwiseAbs().maxCoeff(), 1e-9);

    calc->onApply();
    EXPECT_EQ(model->getElementsOfType(qvdefs::TYPE_TRANSFORM).size(), 1);
    EXPECT_LT((toEigen(inProject->getMotion()) - toEigen(second).inverse()).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_TRUE(QFileInfo::exists(calc->lastProtocolFile()));
}

TEST_F(TransformCalculatorTest, ApplyWithScaleMakesAJobOnlyWhenAFileIsChosen)
{
    const Scene scene = makeScene(2.0, 0.0, 4);
    fill(scene.scan, scene.reference);
    setMethod(TransformCalculator::METHOD_3D_SCALE);
    ASSERT_TRUE(calc->onCalculate());

    ModalAnswer::setAnswerer([](QDialog &dialog) { dialog.reject(); });
    calc->onApply();
    EXPECT_TRUE(model->getElementsOfType(qvdefs::TYPE_TRANSFORM).isEmpty());

    const QString chosen = dir.filePath(QStringLiteral("moved"));
    ModalAnswer::setAnswerer([chosen](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        files.selectFile(chosen);
        QMetaObject::invokeMethod(&files, "accept");
    });
    calc->onApply();
    const auto jobs = model->getElementsOfType(qvdefs::TYPE_TRANSFORM);
    ASSERT_EQ(jobs.size(), 1);
    auto job = std::dynamic_pointer_cast<ElementTransform>(jobs.first());
    EXPECT_EQ(job->getOutputFile(), chosen + ".qvp");
    EXPECT_TRUE(job->isProcessable());
    EXPECT_EQ(job->getFlags(), 256);
    EXPECT_EQ(job->getTransformType(), TransformCalculator::METHOD_3D_SCALE);
    EXPECT_EQ(cv::norm(job->getMotion(), calc->transformation()->getMotion(), cv::NORM_INF), 0.0);
    EXPECT_EQ(job->referenceElements.size(), 20);
    // No protocol on this path.
    EXPECT_TRUE(calc->lastProtocolFile().isEmpty());
}

// ------------------------------------------------------------ point export

// "Export Scan points" writes the clicked table through the coordinate
// writer: names and 5 decimals in a ".cor" file, by name; a file that cannot
// be written (nothing to write) shows message 219.
TEST_F(TransformCalculatorTest, ExportScanPointsWritesTheClickedTable)
{
    fill({{0, 0, 0}, {5, 0, 1}, {0, 4, 2}}, {{10.5, 0, 0}, {15.5, 0, 1}, {10.5, 4, 2.25}}, {"s1", "s2", "s3"},
         {"r 3", "B2", "A1"});
    QString chosen;
    QString caption;
    QStringList filters;
    QStringList messages;
    ModalAnswer::setAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            caption = files->windowTitle();
            filters = files->nameFilters();
            files->selectFile(chosen);
            QMetaObject::invokeMethod(files, "accept");
        } else {
            messages << dialog.windowTitle();
            dialog.accept();
        }
    });
    chosen = dir.filePath(QStringLiteral("points.cor"));
    calc->runTableAction(ui().tw_refxyz, 0, TransformCalculator::ACTION_EXPORT);
    EXPECT_EQ(caption, QStringLiteral("Save Features"));
    EXPECT_EQ(filters, (QStringList{"All supported (*.xyz; *.txt; *.cor; )", "XYZ (*.xyz)", "TXT (*.txt)",
                                    "COR (*.cor)"}));
    QFile written(chosen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("A1 10.50000 4.00000 2.25000\r\n"
                                            "B2 15.50000 0.00000 1.00000\r\n"
                                            "r_3 10.50000 0.00000 0.00000\r\n"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(calc->referenceModel()->rowCount(), 3);

    // An empty table gives the writer nothing to write.
    calc->runTableAction(ui().tw_scanxyz, -1, TransformCalculator::ACTION_REMOVE_ALL);
    chosen = dir.filePath(QStringLiteral("empty.xyz"));
    calc->runTableAction(ui().tw_scanxyz, -1, TransformCalculator::ACTION_EXPORT);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

// ------------------------------------------------------------ protocol

TEST_F(TransformCalculatorTest, ProtocolWritesTheShownValuesAndNeverOverwrites)
{
    calc->setLocale(QLocale(QLocale::German, QLocale::Germany));
    const Points scan = {{0, 0, 0}, {5, 0, 1}, {0, 4, 2}};
    const Points reference = {{10.5, 0, 0}, {15.5, 0, 1}, {10.5, 4, 2}};
    fill(scan, reference, {"s1", "s2", "s3"}, {"r1", "r2", "r3"});
    ASSERT_TRUE(calc->onCalculate());
    ASSERT_TRUE(ui().sp_X->text().contains(QLatin1Char(','))) << ui().sp_X->text().toStdString();
    calc->onApply();
    const QString first = calc->lastProtocolFile();
    ASSERT_TRUE(calc->writeTransformationProtocol());
    const QString second = calc->lastProtocolFile();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    if (QFileInfo(second).completeBaseName().startsWith(QFileInfo(first).completeBaseName())) {
        EXPECT_TRUE(second.endsWith("_1.txt")) << second.toStdString();
    }
    EXPECT_TRUE(first.startsWith(QDir::cleanPath(project->getDocumentationFolder()) + "/Transformation_"));
    EXPECT_FALSE(first.contains("//"));

    const QStringList lines = protocolLines(first);
    ASSERT_EQ(lines.size(), 19); // 18 lines, each ending with "\n"
    EXPECT_EQ(lines[0], "Reference system:\tID\tX\tY\tZ\tPointcloud system:\tID\tX\tY\tZ\tResiduals:\tDelta\tdX\tdY\tdZ\t");
    EXPECT_EQ(lines[1], "r1\t10.5000\t0.0000\t0.0000\ts1\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t");
    EXPECT_EQ(lines[4], "Name\tValue\tSigma (gravity center)");
    EXPECT_TRUE(lines[5].startsWith("X [m]:\t10.5000\t")) << lines[5].toStdString();
    EXPECT_TRUE(lines[8].startsWith("Omega [°]:\t0.0000\t")) << lines[8].toStdString();
    EXPECT_EQ(lines[11], "Scale:\t1.00000000\t1.000000");
    EXPECT_TRUE(lines[12].startsWith("Sigma 0:\t"));
    EXPECT_EQ(lines[13], "RMS [m]:\t0.0000");
    EXPECT_EQ(lines[14], "Model:\tX_r = sRX_c + T");
    EXPECT_EQ(lines[15], "Transformation:\t3D");
    for (int i = 5; i <= 14; ++i) {
        EXPECT_FALSE(lines[i].contains(QLatin1Char(','))) << lines[i].toStdString();
    }
    ASSERT_TRUE(lines[16].startsWith("Transformation Motion:\t"));
    const QStringList numbers = lines[16].section('\t', 1).split(' ');
    ASSERT_EQ(numbers.size(), 16);
    // The applied motion: the inverse of the calculated shift.
    EXPECT_NEAR(numbers[3].toDouble(), -10.5, 1e-9);
    EXPECT_NEAR(numbers[0].toDouble(), 1.0, 1e-9);
    EXPECT_TRUE(lines[17].startsWith("New Project Motion:\t"));
    EXPECT_EQ(lines[17].section('\t', 1).split(' ').size(), 16);
    EXPECT_EQ(lines[18], "");
}

TEST_F(TransformCalculatorTest, ProtocolFailsWithoutAWritableFolder)
{
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    manager()->setQvpFile(std::make_shared<QvpFileHandler>(dir.filePath(QStringLiteral("blocker/P.qvp"))));
    EXPECT_FALSE(calc->writeTransformationProtocol());
    manager()->setQvpFile(nullptr);
    EXPECT_FALSE(calc->writeTransformationProtocol());
}

// With KV_WIDGET_SCREENSHOTS set: the window after a noisy 3D fit of
// named points, for looking at it by eye.
TEST_F(TransformCalculatorTest, DISABLED_Screenshot)
{
    const Scene scene = makeScene(1.0, 0.01, 21);
    QStringList scanNames, refNames;
    for (size_t i = 0; i < scene.scan.size(); ++i) {
        scanNames << QStringLiteral("T%1").arg(i + 1);
        refNames << QStringLiteral("GP%1").arg(100 + i);
    }
    fill(scene.scan, scene.reference, scanNames, refNames);
    ASSERT_TRUE(calc->onCalculate());
    calc->resize(1200, 800);
    calc->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*calc, QStringLiteral("TransformCalculator"));
}

// ------------------------------------------------------------ window

TEST(TransformCalculatorWindow, MenuOpensTheSingleCalculatorWindow)
{
    QShortCutManager::releaseInstance();
    auto window = std::make_unique<MainWindowQuarvind>();
    MVCModelBase *model = manager()->requestNewModel();
    ASSERT_NE(model, nullptr);
    window->getMdiArea()->setViewMode(QMdiArea::SubWindowView);
    window->form().action(QStringLiteral("actionMenuTransform"))->trigger();
    EXPECT_EQ(window->getMdiArea()->viewMode(), QMdiArea::TabbedView);
    const auto views = manager()->getViews(qvdefs::VIEW_TRANSFORM);
    ASSERT_EQ(views.size(), 1);
    auto *calc = dynamic_cast<TransformCalculator *>(views.first()->widget());
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(views.first()->objectName(), "Transform Calculator");
    EXPECT_EQ(views.first()->windowTitle(), "Transform Calculator");
    EXPECT_EQ(calc->getViewType(), qvdefs::VIEW_TRANSFORM);
    EXPECT_EQ(calc->getModel(), model);
    EXPECT_EQ(window->getMdiArea()->activeSubWindow(), views.first());
    EXPECT_EQ(manager()->getSingletonView(qvdefs::VIEW_TRANSFORM, nullptr), calc);
    EXPECT_EQ(manager()->getViews(qvdefs::VIEW_TRANSFORM).size(), 1);
    viewwindows::closeProjectAndWindow(window);
}

} // namespace kvt_registration_TransformCalculatorTest
