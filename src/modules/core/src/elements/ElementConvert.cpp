#include "elements/ElementConvert.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <algorithm>

ElementConvert::ElementConvert()
    : m_mode(QStringLiteral("none"))
    , m_maxError(qvdefs::ConvertMaxErrors.at(1)) // the import's default choice
    , m_shift(cv::Mat_<double>::zeros(3, 1))
{
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (config) {
        m_previewCols = int(config->getLong(QStringLiteral("Import_PreviewCols"), 1000));
        m_previewRows = int(config->getLong(QStringLiteral("Import_PreviewRows"), 500));
        m_singlePointDist = config->getDouble(QStringLiteral("Import_SinglePointFilterDistance"), 0.5);
    }
}

ElementConvert::~ElementConvert() = default;

int ElementConvert::getFittingBlockCols(int rows)
{
    qint64 cols = getBlockCol();
    while (qint64(rows) * cols > 1048576) {
        cols /= 2;
    }
    return int(std::max<qint64>(cols, 16));
}

void ElementConvert::print(bool full)
{
    if (full) {
        Element::print(true);
        ElementProcessable::print(true);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "BlockCol       : " << m_blockCol;
    qDebug().nospace().noquote() << "BlockRow       : " << m_blockRow;
    qDebug().nospace().noquote() << "Prefix         : " << m_prefix;
    qDebug().nospace().noquote() << "MaxError       : " << m_maxError;
    qDebug().nospace().noquote() << "MaxDist        : " << m_maxDist;
    qDebug().nospace().noquote() << "UseColor       : " << m_useColor;
    qDebug().nospace().noquote() << "SinglePointDist: " << m_singlePointDist;
    qDebug().nospace().noquote() << "Preview        : " << m_preview;
    qDebug().nospace().noquote() << "PrevieCols     : " << m_previewCols;
    qDebug().nospace().noquote() << "PreviewRows    : " << m_previewRows;
    qDebug().nospace().noquote() << "Shift          : " << cv::Mat(m_shift.t());
    qDebug().nospace().noquote() << "CubeSize       : " << m_cubeSize;
    qDebug().nospace().noquote() << "UnitMulti      : " << m_unitMulti;
    qDebug().nospace().noquote() << "ZRDCompression : " << m_zrdCompression;
}
