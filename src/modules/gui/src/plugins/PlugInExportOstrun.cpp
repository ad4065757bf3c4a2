#include "plugins/PlugInExportOstrun.h"

#include "platform/WindowMessages.h"

#include "defs/ElementTypes.h"
#include "elements/annotation/ElementHeightPoint.h"

#include <QDebug>

const char *const PlugInExportOstrun::FILE_NAME = "MESSPUNKT.TMP";
const char *const PlugInExportOstrun::MESSAGE_NAME = "WM_POINT_APP_TO_SEMA";

std::shared_ptr<PlugInExportOstrun> PlugInExportOstrun::getInstance()
{
    static std::shared_ptr<PlugInExportOstrun> instance;
    if (!instance) {
        instance = makeConnector<PlugInExportOstrun>();
    }
    return instance;
}

PlugInExportOstrun::PlugInExportOstrun()
{
    // Whether the partner's call program runs with raised rights is a
    // question of the Windows partner only.
    qDebug().noquote() << "The app is elevated: " << "not checked, no elevation of semacall on this system";
    const QString folder = handOverFolder();
    setFilePath(folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(FILE_NAME));
    messageId = qvplatform::registerWindowMessage(QLatin1String(MESSAGE_NAME));
    if (messageId != 0) {
        qDebug().noquote() << "Register SEMA MESSAGE from app to sema: " << messageId;
    } else {
        qWarning().noquote() << "Failed to register SEMA MESSAGE: " << 0;
    }
}

QString PlugInExportOstrun::getFileString(std::shared_ptr<ElementHeightPoint> point)
{
    if (!point) {
        return QString();
    }
    const cv::Mat_<double> position = point->getPoint3d();
    if (position.empty() || position.total() < 3) {
        return QString();
    }
    const std::shared_ptr<Element> parent = point->getParent();
    const int parentType = parent ? parent->getType() : 0;
    if (parentType == qvdefs::TYPE_SCAN) {
        qDebug().noquote() << "Parent is a scan";
    } else if (parentType == qvdefs::TYPE_SECTION) {
        qDebug().noquote() << "Parent is a layout";
    } else {
        qDebug().noquote() << "PlugInExportOstrun::getFileString" << " No Valid Parent";
        return QString();
    }
    // The file holds one line: blanks, and any other white space or line
    // break of the name, become "_".
    QString name = point->getName();
    for (QChar &c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            c = QLatin1Char('_');
        }
    }
    return QStringLiteral("POINT NAME= %1 X= %2 Y= %3 Z= %4")
        .arg(name, number(position(0)), number(position(1)), number(position(2)));
}
