/*
 * Sets up the default options of a conversion and turns an option map into an XML element. The
 * constructor registers cv::Mat with Qt's meta-type system before anything else, because
 * toXMLElement later streams each value as a QVariant and matrix values need those stream
 * operators. Callers overwrite defaults in the map, then have it serialized.
 */
#include "source/ScanSourceProperties.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "io/MatrixStream.h"
#include "matrix/MatMetaType.h"

#include <QByteArray>
#include <QDataStream>
#include <QRectF>

namespace {

// Makes both names refer to the one type cv::Mat. It runs for each new ScanSourceProperties, which
// is harmless because Qt keeps the existing registration of a known name.
void registerMatrixType()
{
    qRegisterMetaType<cv::Mat>("cv::Mat");
    qRegisterMetaType<cv::Mat>("cvMat");
    qRegisterMetaTypeStreamOperators<cv::Mat>("cvMat");
}

} // namespace

ScanSourceProperties::ScanSourceProperties()
{
    registerMatrixType();
    // The C++ type of each default matters: it becomes the QVariant's type, and that type is
    // written into the stream. Changing 10 to 10.0, for example, would turn an int entry into a
    // double entry with different bytes in the XML.
    insert(QStringLiteral("ssp_panoFlipH"), false);
    insert(QStringLiteral("ssp_panoFlipV"), false);
    insert(QStringLiteral("ssp_panoResample"), false);
    insert(QStringLiteral("ssp_xyzseparator"), QString(QStringLiteral(" ")));
    insert(QStringLiteral("ssp_xyzPointNumBlockSize"), 1048576.0);
    insert(QStringLiteral("ssp_ptx_order"), QString(QStringLiteral("cr")));
    insert(QStringLiteral("ssp_density"), 0.1);
    insert(QStringLiteral("ssp_importCluster"), true);
    insert(QStringLiteral("ssp_singlePointDist"), 0.5);
    insert(QStringLiteral("ssp_readRDBX"), false);
    insert(QStringLiteral("ssp_applyProjectMotion"), true);
    insert(QStringLiteral("ssp_cubeSize"), 10);
    insert(QStringLiteral("ssp_maxCubeSize"), 100);
    insert(QStringLiteral("ssp_unitMultiplier"), 1.0);
    // The configuration is read once, here. A later change of the setting does not reach objects
    // that exist already.
    insert(QStringLiteral("ssp_zrdcompression"),
           ConfigFileHandler::getInstance()->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0));
    insert(QStringLiteral("ssp_zrdcrypto"), QString(QStringLiteral("none")));
    insert(QStringLiteral("ssp_zrdEncrPWD"), QString(QStringLiteral("")));
    // The second entry of the conversion-error choices is the default one.
    insert(QStringLiteral("ssp_maxerror"), qvdefs::ConvertMaxErrors.at(1));
    insert(QStringLiteral("ssp_maxdist"), 0.0);
    // cv::Mat::zeros and cv::Mat::eye return a matrix expression. The explicit cv::Mat makes
    // fromValue store the registered matrix type instead of that expression.
    insert(QStringLiteral("ssp_shift"), QVariant::fromValue(cv::Mat(cv::Mat::zeros(3, 1, CV_64F))));
    insert(QStringLiteral("ssp_blockCols"), 512);
    insert(QStringLiteral("ssp_blockRows"), 0);
    insert(QStringLiteral("ssp_useColor"), true);
    insert(QStringLiteral("ssp_base64enc"), false);
    insert(QStringLiteral("ssp_projectType"), 1);
    insert(QStringLiteral("ssp_lasminInt"), 0);
    insert(QStringLiteral("ssp_lasmaxInt"), 65535);
    insert(QStringLiteral("ssp_lasminColor"), 0);
    insert(QStringLiteral("ssp_lasmaxColor"), 65535);
    insert(QStringLiteral("ssp_lasfilterbound"), false);
    insert(QStringLiteral("ssp_zfminInt"), 0);
    insert(QStringLiteral("ssp_zfmaxInt"), 4000000);
    insert(QStringLiteral("ssp_zfminRange"), 0.0);
    insert(QStringLiteral("ssp_zfmaxRange"), 100.0);
    insert(QStringLiteral("ssp_zfsingleNum"), 1);
    insert(QStringLiteral("ssp_zfsingleDist"), 0.5);
    insert(QStringLiteral("ssp_zfoverload"), 4000000);
    insert(QStringLiteral("ssp_amountExportPoints"), 0.0);
    insert(QStringLiteral("ssp_countScansExp"), 0);
    insert(QStringLiteral("ssp_isOriginBased"), false);
    insert(QStringLiteral("ssp_M"), QVariant::fromValue(cv::Mat(cv::Mat::eye(4, 4, CV_64F))));
    insert(QStringLiteral("ssp_completePrjName"), QString(QStringLiteral("")));
    insert(QStringLiteral("ssp_expFilter"), 0);
    insert(QStringLiteral("ssp_rows"), 0);
    insert(QStringLiteral("ssp_cols"), 0);
    insert(QStringLiteral("ssp_phiMap"), QVariant::fromValue(cv::Mat()));
    insert(QStringLiteral("ssp_thetaMap"), QVariant::fromValue(cv::Mat()));
    insert(QStringLiteral("ssp_boundingRect"), QRectF(0, 0, 0, 0));
    insert(QStringLiteral("ssp_tileSize"), 0.0);
}

bool ScanSourceProperties::isSecretKey(const QString &key)
{
    // toXMLElement relies on this test alone, so another key with a secret value has to be added
    // here to be left out. The comparison is exact, including case.
    return key == QLatin1String("ssp_zrdEncrPWD");
}

QDomElement ScanSourceProperties::toXMLElement(QDomDocument document, SecretKeys secrets) const
{
    // QDomDocument is a shared handle, so the element belongs to the caller's document despite the
    // parameter being passed by value. It is not yet in the tree; the caller has to append it.
    QDomElement element = document.createElement(QStringLiteral("scanproperties"));
    for (auto it = constBegin(); it != constEnd(); ++it) {
        if (secrets == WithoutSecrets && isSecretKey(it.key())) {
            continue;
        }
        // A fresh buffer and stream per entry let each attribute be decoded on its own. The int 10
        // becomes "00000002000000000a": four bytes of type number, one null flag, four bytes of
        // value. Hexadecimal digits also keep binary data valid as attribute text.
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << it.value();
        element.setAttribute(it.key(), QString::fromLatin1(bytes.toHex()));
    }
    return element;
}
