// The duplicate dialog's form, its field rules per element type, the name
// generator for copies and the dispatch to the per-type copies.
#include "dialogs/DuplicateDlg.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "elements/vector/ElementVecLine.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Bit mask in an element's flags that onDuplicate clears on every copy before it goes into the
// model.
constexpr int kHideable = 8;

// Builds a right-aligned number field for a length. The object name must be Latin-1 text. The
// range is the caller's only input check, because onDuplicate reads the values without testing
// them again.
QMetricDoubleSpinBox *lengthBox(QWidget *parent, const char *name, int decimals, double minimum, double maximum)
{
    auto *box = new QMetricDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Builds a quantity field limited to 1 to 9999. The lower limit matters beyond the form:
// duplicateCloudExport takes a count below 1 as the request to cut blocks, so this field can never
// trigger that by itself.
QSpinBox *countBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(1, 9999);
    box->setValue(1);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Linear search through a short list of type constants. It lets setElement state each field rule
// as the set of types it applies to.
bool isOneOf(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// The form has to exist before anything else here, since the widget pointers are null until
// buildForm has run. The configured offset, 1.0 if none is stored, then replaces the start value
// that buildForm gave the field.
DuplicateDlg::DuplicateDlg(QWidget *parent) : ElementDialog(parent)
{
    buildForm();
    setMinimumWidth(300);
    adjustSize();
    // Both buttons react to pressed, so the dialog acts when the mouse button goes down, not on
    // release.
    connect(pb_cancel, &QPushButton::pressed, this, &ElementDialog::onAbort);
    connect(pb_ok, &QPushButton::pressed, this, &DuplicateDlg::onDuplicate);
    const double offset = ConfigFileHandler::getInstance()->getDouble(QStringLiteral("Duplicate_Offset"), 1.0);
    sp_duplicateoffset->setValue(offset);
    qDebug() << "Duplicate Offset: " << offset;
}

DuplicateDlg::~DuplicateDlg() = default;

// Creates the widgets, nests them as stack, page, group box and grid, and chains the tab order
// last, when every field exists. Parents own the widgets, so the raw member pointers stay valid as
// long as the dialog and are not deleted by hand.
void DuplicateDlg::buildForm()
{
    setObjectName(QStringLiteral("DuplicateDlgForm"));
    setWindowTitle(tr("Duplication"));
    resize(468, 215);
    auto *outer = new QVBoxLayout(this);
    // The window never becomes smaller than its labels and fields need.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    // Only one page of the stack shows at a time; setElement picks it by element type.
    stack = named(new QStackedWidget(this), "stack");
    outer->addWidget(stack);

    // Page for every type but cloud exports.
    page = named(new QWidget(stack), "page");
    auto *pageLayout = new QVBoxLayout(page);
    auto *group = new QGroupBox(tr("Parameter"), page);
    pageLayout->addWidget(group);
    auto *grid = new QGridLayout(group);
    grid->addWidget(named(new QLabel(tr("Name:"), group), "label"), 0, 0);
    le_name = named(new QLineEdit(group), "le_name");
    grid->addWidget(le_name, 0, 1, 1, 3);
    l_poffset = named(new QLabel(tr("Parallel offset:"), group), "l_poffset");
    grid->addWidget(l_poffset, 1, 0);
    sp_duplicateoffset = lengthBox(group, "sp_duplicateoffset", 3, -100000.0, 100000.0);
    // Without keyboard tracking a typed number counts once editing ends, on Enter or loss of
    // focus, and not digit by digit: typing 125 does not pass through 1 and 12.
    sp_duplicateoffset->setKeyboardTracking(false);
    sp_duplicateoffset->setValue(1.0);
    // Spans columns 1 to 3, the width of the three offset fields in the row below, which leaves
    // column 4 for the unit labels.
    grid->addWidget(sp_duplicateoffset, 1, 1, 1, 3);
    l_m1 = named(new QMetricLabel(group), "l_m1");
    grid->addWidget(l_m1, 1, 4);
    l_offset = named(new QLabel(tr("Offset:"), group), "l_offset");
    grid->addWidget(l_offset, 2, 0);
    sp_offsetX = lengthBox(group, "sp_offsetX", 2, -100000.0, 100000.0);
    sp_offsetY = lengthBox(group, "sp_offsetY", 2, -100000.0, 100000.0);
    sp_offsetZ = lengthBox(group, "sp_offsetZ", 2, -100000.0, 100000.0);
    grid->addWidget(sp_offsetX, 2, 1);
    grid->addWidget(sp_offsetY, 2, 2);
    grid->addWidget(sp_offsetZ, 2, 3);
    l_m2 = named(new QMetricLabel(group), "l_m2");
    grid->addWidget(l_m2, 2, 4);
    auto *quantityLabel = named(new QLabel(tr("Quantity:"), group), "label_61");
    quantityLabel->setMinimumWidth(100);
    grid->addWidget(quantityLabel, 3, 0);
    sb_number = countBox(group, "sb_number");
    sb_number->setKeyboardTracking(false);
    grid->addWidget(sb_number, 3, 1, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("[#]"), group), "label_64"), 3, 4);
    // The stretching spacer in the last row takes up spare height, so the rows above stay together
    // at the top.
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    stack->addWidget(page);

    // Page for cloud exports.
    page_2 = named(new QWidget(stack), "page_2");
    auto *page2Layout = new QVBoxLayout(page_2);
    auto *group2 = new QGroupBox(tr("Parameter"), page_2);
    page2Layout->addWidget(group2);
    auto *grid2 = new QGridLayout(group2);
    grid2->addWidget(named(new QLabel(tr("Name:"), group2), "label_2"), 0, 0);
    le_namePW = named(new QLineEdit(group2), "le_namePW");
    grid2->addWidget(le_namePW, 0, 1);
    auto *radios = new QHBoxLayout;
    rb_rasterizePW = named(new QRadioButton(tr("Blockwise"), group2), "rb_rasterizePW");
    rb_duplicatePW = named(new QRadioButton(tr("Duplicate"), group2), "rb_duplicatePW");
    // Radio buttons with the same parent exclude each other, so checking one here means exactly
    // one of the two modes is selected from the start.
    rb_rasterizePW->setChecked(true);
    radios->addWidget(rb_rasterizePW);
    radios->addWidget(rb_duplicatePW);
    grid2->addLayout(radios, 1, 1);
    grid2->addWidget(named(new QLabel(tr("Block size:"), group2), "label_3"), 2, 0);
    // The minimum of 1.0 keeps the block size positive, so cutting never gets a zero or negative
    // edge length.
    sb_blockSizePW = lengthBox(group2, "sb_blockSizePW", 1, 1.0, 10000.0);
    sb_blockSizePW->setValue(10.0);
    grid2->addWidget(sb_blockSizePW, 2, 1);
    grid2->addWidget(named(new QMetricLabel(group2), "label_5"), 2, 2);
    grid2->addWidget(named(new QLabel(tr("Quantity:"), group2), "label_4"), 3, 0);
    sb_quantityPW = countBox(group2, "sb_quantityPW");
    grid2->addWidget(sb_quantityPW, 3, 1);
    grid2->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    stack->addWidget(page_2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    pb_ok = named(new QPushButton(tr("Ok"), this), "pb_ok");
    pb_cancel = named(new QPushButton(tr("Cancel"), this), "pb_cancel");
    buttons->addWidget(pb_ok);
    buttons->addWidget(pb_cancel);
    outer->addLayout(buttons);

    // One chain covers both pages: the fields of the first page, the buttons, then the fields of
    // the second. Tab skips hidden and disabled widgets, so the user only meets the fields of the
    // current page that apply. A new field has to be linked in here as well.
    QWidget::setTabOrder(le_name, sp_duplicateoffset);
    QWidget::setTabOrder(sp_duplicateoffset, sp_offsetX);
    QWidget::setTabOrder(sp_offsetX, sp_offsetY);
    QWidget::setTabOrder(sp_offsetY, sp_offsetZ);
    QWidget::setTabOrder(sp_offsetZ, sb_number);
    QWidget::setTabOrder(sb_number, pb_ok);
    QWidget::setTabOrder(pb_ok, pb_cancel);
    QWidget::setTabOrder(pb_cancel, le_namePW);
    QWidget::setTabOrder(le_namePW, rb_rasterizePW);
    QWidget::setTabOrder(rb_rasterizePW, rb_duplicatePW);
    QWidget::setTabOrder(rb_duplicatePW, sb_blockSizePW);
    QWidget::setTabOrder(sb_blockSizePW, sb_quantityPW);
    stack->setCurrentWidget(page);
}

// Applies the rules in numbered steps whose order counts: step 1 sets both groups of offset fields
// for the type, and steps 3 and 4 then switch off single fields again. Moved ahead of step 1, they
// would be undone by it.
void DuplicateDlg::setElement(std::shared_ptr<Element> newElement)
{
    // The parameter is moved from and empty after this call, so everything below works on the
    // member element.
    ElementDialog::setElement(std::move(newElement));
    // The dialog accepts a null element; its type then counts as 0.
    const int type = element ? element->getType() : 0;

    // 1. Offset kind.
    const bool vector = isOneOf(type, {qvdefs::TYPE_SCAN, qvdefs::TYPE_HEIGHTPOINT, qvdefs::TYPE_CYLINDRICALSECTION,
                                       qvdefs::TYPE_POLYSECTION, qvdefs::TYPE_CURVESECTION});
    // Offset vector and parallel offset exclude each other. The labels and unit labels are
    // switched along with their fields, so a row is either wholly active or wholly grey.
    for (QWidget *w :
         {static_cast<QWidget *>(l_offset), static_cast<QWidget *>(sp_offsetX), static_cast<QWidget *>(sp_offsetY),
          static_cast<QWidget *>(sp_offsetZ), static_cast<QWidget *>(l_m2)}) {
        w->setEnabled(vector);
    }
    for (QWidget *w : {static_cast<QWidget *>(l_poffset), static_cast<QWidget *>(sp_duplicateoffset),
                       static_cast<QWidget *>(l_m1)}) {
        w->setEnabled(!vector);
    }

    // 2. Name.
    if (isOneOf(type, {qvdefs::TYPE_SECTION, qvdefs::TYPE_MESH, qvdefs::TYPE_VOLUME, qvdefs::TYPE_CYLINDRICALSECTION,
                       qvdefs::TYPE_POLYSECTION, qvdefs::TYPE_CURVESECTION, qvdefs::TYPE_MERGER, qvdefs::TYPE_PHOTOMATCH,
                       qvdefs::TYPE_CLOUDEXPORT, qvdefs::TYPE_WEB})) {
        // Both pages get the same proposal, so it does not matter here which one is shown later.
        // An output file /data/wall.laz proposes wall; without an output file the text is empty.
        const QString base = outputBaseName(element);
        le_name->setEnabled(true);
        le_name->setText(base);
        le_namePW->setEnabled(true);
        le_namePW->setText(base);
    } else {
        // An empty, disabled field means that onDuplicate falls back to its default name for these
        // types.
        le_name->setEnabled(false);
        le_name->clear();
    }

    // 3. Products without placement.
    if (isOneOf(type, {qvdefs::TYPE_MESH, qvdefs::TYPE_WEB, qvdefs::TYPE_VOLUME, qvdefs::TYPE_MERGER,
                       qvdefs::TYPE_CYLINDRICALSECTION, qvdefs::TYPE_POLYSECTION, qvdefs::TYPE_CURVESECTION})) {
        // The value is reset as well as the field disabled, because onDuplicate reads disabled
        // fields too and hands this number on as d.
        sp_duplicateoffset->setValue(0.0);
        sp_duplicateoffset->setEnabled(false);
    }

    // 4. Height points have no z offset.
    if (type == qvdefs::TYPE_HEIGHTPOINT) {
        sp_offsetZ->setEnabled(false);
    }

    // 5. The page.
    stack->setCurrentWidget(page);
    if (type == qvdefs::TYPE_CLOUDEXPORT) {
        stack->setCurrentWidget(page_2);
        // The toggled signal fires only on a change, so the fields have to be matched to the
        // current radio state once by hand. The unique connections keep repeated calls of
        // setElement from stacking up duplicates.
        sb_blockSizePW->setEnabled(rb_rasterizePW->isChecked());
        sb_quantityPW->setEnabled(rb_duplicatePW->isChecked());
        connect(rb_rasterizePW, &QRadioButton::toggled, sb_blockSizePW, &QWidget::setEnabled, Qt::UniqueConnection);
        connect(rb_duplicatePW, &QRadioButton::toggled, sb_quantityPW, &QWidget::setEnabled, Qt::UniqueConnection);
    }
    adjustSize();
}

// Reads the form, lets the copy method for the element type build the copies, and inserts them
// into the model afterwards. The copy methods leave the model alone, so this is the one place
// where their results become part of the project.
void DuplicateDlg::onDuplicate()
{
    const double d = sp_duplicateoffset->value();
    const int n = sb_number->value();
    // A 3x1 column of doubles in the order x, y, z. The element type must stay double to match the
    // at<double> reads. Passing a cv::Mat by value shares its data, so a method that changed v in
    // place would change it here too.
    cv::Mat v = (cv::Mat_<double>(3, 1) << sp_offsetX->value(), sp_offsetY->value(), sp_offsetZ->value());
    qDebug() << "Offset         : " << d;
    qDebug() << "OffsetPoint    : " << v.at<double>(0) << v.at<double>(1) << v.at<double>(2);
    qDebug() << "Duplicate Type : " << (element ? element->typeName() : QString());

    QString name = le_name->text().trimmed();
    if (name.isEmpty()) {
        name = tr("Unknown");
    }

    QList<std::shared_ptr<Element>> copies;
    const int type = element ? element->getType() : 0;
    bool known = true;
    switch (type) {
    case qvdefs::TYPE_SCAN:
        copies = duplicateScan(element, n, v, name);
        break;
    case qvdefs::TYPE_SECTION:
        // The cast guards the typed copy method. If the object is not of the class its type number
        // suggests, copies stays empty, no message appears and the dialog still closes.
        if (auto section = std::dynamic_pointer_cast<ElementBaseSection>(element)) {
            copies = duplicateSection(section, n, d, name);
        }
        break;
    case qvdefs::TYPE_MESH:
        copies = duplicateMesh(element, n, d, name);
        break;
    case qvdefs::TYPE_VOLUME:
        copies = duplicateVolume(element, n, d, name);
        break;
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        if (auto warp = std::dynamic_pointer_cast<ElementSpaceWarp>(element)) {
            copies = duplicateSpaceWarp(warp, n, v, name);
        }
        break;
    case qvdefs::TYPE_MERGER:
        copies = duplicateMerger(element, n, d, name);
        break;
    case qvdefs::TYPE_WEB:
        copies = duplicateWeb(element, n, d, name);
        break;
    case qvdefs::TYPE_HEIGHTPOINT:
        if (auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element)) {
            copies = duplicateHeightPoint(point, n, v, name);
        }
        break;
    case qvdefs::TYPE_TRANSFORM:
        if (auto transform = std::dynamic_pointer_cast<ElementTransform>(element)) {
            copies = duplicateTransform(transform, n, d, name);
        }
        break;
    case qvdefs::TYPE_DIST:
        if (auto dist = std::dynamic_pointer_cast<ElementDist>(element)) {
            copies = duplicateDist(dist, n, d, name);
        }
        break;
    case qvdefs::TYPE_PHOTOMATCH:
        copies = duplicatePhotoMatch(element, n, d, name);
        break;
    case qvdefs::TYPE_CLOUDEXPORT: {
        // The count doubles as the mode switch. With Duplicate checked and a quantity of 3 it is 3
        // and yields copies; with Blockwise checked it is 0, and the block size decides the
        // pieces.
        const int count = rb_duplicatePW->isChecked() ? sb_quantityPW->value() : 0;
        copies = duplicateCloudExport(element, count, sb_blockSizePW->value(), le_namePW->text().trimmed());
        break;
    }
    case qvdefs::TYPE_VECLINE:
        if (auto line = std::dynamic_pointer_cast<ElementVecLine>(element)) {
            copies = duplicateVectorizerLine(line, n, d, name);
        }
        break;
    default:
        known = false;
        break;
    }
    // After the message the run continues with an empty list, so nothing is inserted and the
    // dialog ends as accepted.
    if (!known) {
        qDebug() << "Unknow Element to copy";
        StandardMessages::getInstance()->showMessage(358, nullptr);
    }

    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    for (const auto &copy : copies) {
        // Clears one bit and keeps the others: flags of 13 (8+4+1) become 5. This happens before
        // the insertion, so the model receives the copy with its final flags.
        copy->setFlags(copy->getFlags() & ~kHideable);
        if (model) {
            model->updateElement(copy, true);
        }
    }
    done(1);
}

// Raises counter before each try, so callers pass one less than the first number they want and
// reuse the same variable for the next copy. The new names are not in the model yet, so only the
// advancing counter keeps copies of one run apart.
QStringList DuplicateDlg::nextCopyNames(std::shared_ptr<Element> source, const QString &base, int quantity,
                                        int &counter)
{
    const auto *processable = dynamic_cast<const ElementProcessable *>(source.get());
    QString folder;
    QString suffix;
    QSet<QString> taken;
    // The taken files are collected once per call, from elements that are processable and have an
    // output file. Without a model the set stays empty and the first candidate wins.
    if (processable) {
        const QFileInfo info(processable->getOutputFile());
        folder = info.absolutePath();
        suffix = info.suffix();
        if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
            for (const auto &other : model->getElements(true)) {
                const auto *job = dynamic_cast<const ElementProcessable *>(other.get());
                if (job && job->isProcessable() && !job->getOutputFile().isEmpty()) {
                    taken.insert(job->getOutputFile());
                }
            }
        }
    }
    QString name;
    QString file;
    do {
        ++counter;
        name = base + QStringLiteral("_%1").arg(counter);
        if (processable) {
            file = folder + QLatin1Char('/') + base + QStringLiteral("_%1.").arg(counter) + suffix;
        }
        // With quantity 1 and counter starting at -1, base wall first tries wall.laz. If that file
        // is taken, the next round gives wall_1.laz, then wall_2.laz, until one is free.
        if (quantity == 1 && counter == 0) {
            name = base;
            if (processable) {
                file = folder + QLatin1Char('/') + base + QLatin1Char('.') + suffix;
            }
        }
    } while (processable && taken.contains(file));
    // Index 0 is the name, index 1 the file. A source without an output part leaves the loop after
    // one round, with the file still empty.
    return QStringList{name, file};
}
