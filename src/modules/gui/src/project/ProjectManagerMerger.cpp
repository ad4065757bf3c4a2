// Splitting a merger that is too large, scan display colours and copying
// measured values to the clipboard.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "project/MergerSplit.h"

#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "defs/ValueColors.h"
#include "dialogs/DuplicateDlg.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementVolume.h"
#include "layout/KvoFileHandler.h"
#include "messages/QuestionMessage.h"
#include "mvc/MVCModelBase.h"
#include "task/MergerTask.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <cstdlib>

namespace {

} // namespace

// The result is true when the merger was replaced by its parts or needed no split. It is false for
// a null merger, a "No" to the question, a parent that is no section, an unreadable layout or a
// split that gave up. The model changes only after the split has succeeded, so the merger stays in
// place in all the other cases.
bool ProjectManager::splitMerger(std::shared_ptr<ElementMerger> merger)
{
    if (!merger) {
        return false;
    }
    if (QuestionMessage::question(513, QApplication::activeWindow(), QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::No) {
        return false;
    }
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(merger->getParent());
    auto layout = std::make_shared<KvoFileHandler>(QString());
    // A layout's or section's output file is its layout file.
    if (!section || !layout->readKVOXMLFile(section->getOutputFile())) {
        return false;
    }
    // Selection and mode are reset while the merger is still part of the model, ahead of its
    // possible removal below.
    if (controller) {
        controller->clearSelection();
        controller->setMode(qvdefs::TYPE_SELECT, nullptr);
    }
    QCoreApplication::processEvents();

    // The split works on this list in place, starting with the merger alone. The callback decides
    // for each part, against the same layout, whether it can be merged.
    QList<std::shared_ptr<ElementMerger>> parts{merger};
    const mergersplit::Result result = mergersplit::split(
        parts, [layout](const std::shared_ptr<ElementMerger> &part) { return MergerTask::checkCanBeMerged(part, layout); });
    if (result == mergersplit::Result::GaveUp) {
        qWarning().noquote() << "ProjectManager::splitMerger: no split into parts that can be merged after"
                             << mergersplit::kMaxPasses << "passes, merger left as it was:" << merger->getName()
                             << merger->getOutputFile();
        return false;
    }
    // If the merger itself is still in the list, it can be merged as it stands and nothing has to
    // be exchanged.
    if (parts.contains(merger)) {
        return true;
    }
    if (model) {
        // The shared pointer held by this method keeps the merger alive after its removal, so its
        // output file can still be read for the new names.
        model->removeElement(merger, nullptr, true);
    }
    // baseName cuts at the first dot, unlike completeBaseName: "wall.01.png" gives "wall_split".
    const QString base = QFileInfo(merger->getOutputFile()).baseName() + QStringLiteral("_split");
    int counter = -1;
    for (const auto &part : parts) {
        section->addChild(part);
        const QStringList names = DuplicateDlg::nextCopyNames(part, base, parts.size(), counter);
        // The first entry is the name and the second the output file. With fewer than two entries
        // the part keeps what it has.
        if (names.size() >= 2) {
            part->setName(names.at(0));
            part->setOutputFile(names.at(1));
        }
        if (model) {
            model->updateElement(part, false);
        }
    }
    return true;
}

// With the method "cluster" each scan takes the colour of its transformation group; any other
// setting colours the scans by height.
void ProjectManager::refreshScanColors()
{
    const auto registration = getRegistrationElement();
    if (!registration) {
        return;
    }
    const QList<std::shared_ptr<Element>> scans = registration->getChildren(qvdefs::TYPE_SCAN, true);
    const QString method =
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("ScanColorizeMethod"), QStringLiteral("height"));
    if (method == QLatin1String("cluster")) {
        const QList<std::shared_ptr<Element>> groups = registration->getChildren(qvdefs::TYPE_TRANSFORM, true);
        for (int d = 0; d < groups.size(); ++d) {
            QColor colour;
            // The first twelve groups (0 to 11) get fixed colours at about half opacity, so they
            // look the same after each refresh. Later groups get random opaque colours that can
            // change from call to call.
            if (d <= 11) {
                colour = qvdefs::getIndexColor(d);
                colour.setAlpha(128);
            } else {
                // The remainder lies between 0 and 235, so each channel ends up between 20 and 255
                // and no group turns black. A random number of 500 gives 28 + 20 = 48.
                const int blue = std::rand() % 236 + 20;
                const int green = std::rand() % 236 + 20;
                const int red = std::rand() % 236 + 20;
                colour = QColor(red, green, blue, 255);
            }
            if (auto group = std::dynamic_pointer_cast<ElementTransform>(groups.at(d))) {
                group->setClusterColor(colour);
            }
        }
        // This needs the loop above to be finished, since the scans read the colour stored in
        // their group. A scan without a group keeps its present colour.
        for (const auto &element : scans) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(element);
            auto group = std::dynamic_pointer_cast<ElementTransform>(element->getParentOfType(qvdefs::TYPE_TRANSFORM));
            if (scan && group) {
                scan->setScanColor(group->getClusterColor());
            }
        }
        return;
    }
    QList<cv::Mat> poses;
    QList<std::shared_ptr<ElementScan>> coloured;
    for (const auto &element : scans) {
        // Both lists grow together and only for real scans, so entry i of the poses and of the
        // colours belongs to scan i in the list.
        if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            poses.append(scan->getMotion());
            coloured.append(scan);
        }
    }
    // The colours are worked out from all poses in one call, so adding or removing one scan means
    // running this again for all of them.
    const QList<QColor> colours = qvdefs::getHeightColors(poses, 128);
    for (int i = 0; i < coloured.size() && i < colours.size(); ++i) {
        coloured.at(i)->setScanColor(colours.at(i));
    }
}

// Each element gives one line in the order of the list. A null element or a type without a case
// gives an empty line, so the lines stay in step with the selection.
QString ProjectManager::clipboardText(const QList<std::shared_ptr<Element>> &elements)
{
    const auto config = ConfigFileHandler::getInstance();
    const qvdefs::UNITS unit =
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const int precision = int(config->getLong(QStringLiteral("Point3DPrecision"), 4));
    // Decimal separator of the user's locale; no group separators, so the
    // values paste into other programs as numbers.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The last argument of the unit helpers is the power of the unit: 1 for lengths, 2 for areas
    // and 3 for volumes. Value and number of decimals must use the same power.
    const auto length = [&](double metres) {
        return locale.toString(qvdefs::meter2Unit(metres, unit, 1), 'f', qvdefs::unitPrec(precision, unit, 1));
    };
    QString text;
    for (const auto &element : elements) {
        if (!element) {
            text += QLatin1Char('\n');
            continue;
        }
        switch (element->getType()) {
        case qvdefs::TYPE_DIST:
            if (const auto *dist = dynamic_cast<const ElementDist *>(element.get())) {
                text += length(dist->getLength());
            }
            break;
        case qvdefs::TYPE_AREA:
            if (auto *area = dynamic_cast<ElementArea *>(element.get())) {
                text += locale.toString(qvdefs::meter2Unit(area->getArea(), unit, 2), 'f',
                                        qvdefs::unitPrec(precision, unit, 2));
            }
            break;
        case qvdefs::TYPE_ANGLE:
            if (const auto *angle = dynamic_cast<const ElementAngle *>(element.get())) {
                // The angle is written as the element returns it, without unit conversion, and
                // with five decimals whatever Point3DPrecision says.
                text += QStringLiteral("%1").arg(angle->getAngle(), 0, 'f', 5);
            }
            break;
        case qvdefs::TYPE_VOLUME:
            if (const auto *volume = dynamic_cast<const ElementVolume *>(element.get())) {
                text += QStringLiteral("%1").arg(qvdefs::meter2Unit(volume->getVolume(), unit, 3), 0, 'f', 5);
            }
            break;
        case qvdefs::TYPE_HEIGHTPOINT:
            if (const auto *point = dynamic_cast<const ElementHeightPoint *>(element.get())) {
                const cv::Mat_<double> p = point->getPoint3d();
                if (p.total() >= 3) {
                    // Reshaping to a single row needs continuous memory, which the clone
                    // guarantees. Row and column vectors can then be read with the same indexes.
                    const cv::Mat_<double> flat = p.clone().reshape(1, 1);
                    text += QStringLiteral("%1 %2 %3").arg(length(flat(0)), length(flat(1)), length(flat(2)));
                }
            }
            break;
        default:
            break;
        }
        text += QLatin1Char('\n');
    }
    if (!text.isEmpty()) {
        // Removes the line break after the last element only: two distances give "1.5", a break
        // and "2.5", with nothing behind.
        text.chop(1);
    }
    return text;
}

void ProjectManager::selectionToClipboard()
{
    // Without a model the list is empty, and the clipboard then receives an empty text.
    const QList<std::shared_ptr<Element>> selected = model ? model->getSelectedElements() : QList<std::shared_ptr<Element>>();
    const QString text = clipboardText(selected);
    qDebug().noquote() << "To Clipboard: " << text;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}
