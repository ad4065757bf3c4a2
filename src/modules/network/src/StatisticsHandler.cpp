// The usage-statistics handler: its life, the queue and the dispatch of
// queued pairs onto the month's document.
#include "StatisticsHandler.h"

#include "NetworkChecker.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementStream.h"
#include "files/XMLFileHandler.h"
#include "files/XmlFiles.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

const QString kElements = QStringLiteral("Elements");
const QString kImporter = QStringLiteral("Importer");
const QString kSystem = QStringLiteral("System");

constexpr int kProcessIntervalMs = 5000;

// An importer text as a node name: trimmed, lower case, "3ds" as "ds3",
// the first letter upper case. Empty when the result is no XML name that
// every reader takes (a file without extension, a digit first).
QString importerNodeName(const QString &text)
{
    QString name = text.trimmed().toLower();
    if (name == QLatin1String("3ds")) {
        name = QStringLiteral("ds3");
    }
    if (!name.isEmpty()) {
        name[0] = name.at(0).toUpper();
    }
    static const QRegularExpression xmlName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return xmlName.match(name).hasMatch() ? name : QString();
}

} // namespace

StatisticsHandler::Environment StatisticsHandler::applicationEnvironment()
{
    Environment e;
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        e.appType = app->appType;
        e.statisticsPath = app->statisticsPath;
        e.dataPath = app->dataPath;
        e.isBeta = app->isBeta;
    } else {
        e.dataPath = QuarvindApplication::currentDataPath();
    }
    e.uploadUrl = qvnetwork::statisticsUploadUrl();
    return e;
}

std::shared_ptr<StatisticsHandler> StatisticsHandler::getInstance()
{
    // The first request comes from the main thread at start-up; the lock
    // only keeps a stray early request from another thread from racing it.
    static QMutex creation;
    static std::shared_ptr<StatisticsHandler> handler;
    QMutexLocker lock(&creation);
    if (!handler) {
        handler = std::make_shared<StatisticsHandler>(applicationEnvironment());
    }
    return handler;
}

StatisticsHandler::StatisticsHandler(const Environment &environment)
    : env(environment)
{
    timer.setInterval(kProcessIntervalMs);
    if (env.appType == QuarvindApplication::Kelvane) {
        // The viewer edition records nothing and touches no file, also when
        // its file operations are called directly.
        env.statisticsPath.clear();
        return;
    }
    monthDate = currentDate();
    statisticsFolder = QFileInfo(env.statisticsPath);
    if (env.statisticsPath.isEmpty()) {
        return;
    }
    checkStatisticsFolder();

    bool known = false;
    const int user = userNumber(&known);
    if (known) {
        // Files numbered 0 were written before the user was known.
        for (const QString &name : getStatisticFiles(0)) {
            int n = 0;
            QDate month;
            QString suffix;
            splitStr2Components(name, n, month, suffix);
            if (n == 0) {
                const QString path = getStatisticFileOfTheMonth(0, month, suffix);
                if (!path.isEmpty()) {
                    QFile::remove(path);
                }
            }
        }
    }

    const QString path = getStatisticFileOfTheMonth(user, monthDate, QString());
    if (path.isEmpty()) {
        qDebug() << "StatisticsHandler::StatisticsHandler"
                 << " getStatisticFileOfTheMonth ... returns empty string";
        return;
    }
    countedTypes = {qvdefs::TYPE_DIST,           qvdefs::TYPE_AREA,          qvdefs::TYPE_TEXT,
                    qvdefs::TYPE_SECTION,        qvdefs::TYPE_ANGLE,         qvdefs::TYPE_VOLUME,
                    qvdefs::TYPE_MESH,           qvdefs::TYPE_HEIGHTPOINT,   qvdefs::TYPE_MERGER,
                    qvdefs::TYPE_WEB,            qvdefs::TYPE_TRANSFORM,     qvdefs::TYPE_CYLINDRICALSECTION,
                    qvdefs::TYPE_POLYSECTION,    qvdefs::TYPE_CURVESECTION,  qvdefs::TYPE_REGISTRATION,
                    qvdefs::TYPE_CLOUDEXPORT,    qvdefs::TYPE_PHOTOMATCH,    qvdefs::TYPE_SPHERE,
                    qvdefs::TYPE_TARGET,         qvdefs::TYPE_PLANE,         qvdefs::TYPE_FEATUREFIND,
                    qvdefs::TYPE_CORRESPONDENCE, qvdefs::TYPE_AUTOVECTORIZER, qvdefs::TYPE_VECTORIZERGROUP,
                    qvdefs::TYPE_PROFILELINES,   qvdefs::TYPE_COLORIZE};
    monthDocument = std::make_shared<XMLFileHandler>(loadMonthDocument(path));
    setFilePath(path);
    queueStartUpItems();
    uploadStatFiles();
    connect(&timer, &QTimer::timeout, this, &StatisticsHandler::processQueue);
    timer.start();
}

// The uploader's destructor ends a running upload's loop and waits for its thread.
StatisticsHandler::~StatisticsHandler() = default;

QDate StatisticsHandler::currentDate() const
{
    return env.today ? env.today() : QDate::currentDate();
}

QDateTime StatisticsHandler::currentDateTime() const
{
    return env.now ? env.now() : QDateTime::currentDateTime();
}

int StatisticsHandler::userNumber(bool *known) const
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,9}$"));
    const bool isDecimal = decimal.match(env.userIdentity).hasMatch();
    if (known) {
        *known = isDecimal;
    }
    return isDecimal ? env.userIdentity.toInt() : 0;
}

void StatisticsHandler::setFilePath(const QString &path)
{
    filePath = path;
    QMutexLocker lock(&mutex);
    active = !path.isEmpty();
}

bool StatisticsHandler::isActive() const
{
    QMutexLocker lock(&mutex);
    return active;
}

QString StatisticsHandler::getStatisticsFile() const
{
    return filePath;
}

QDomDocument StatisticsHandler::getDocument() const
{
    return monthDocument ? monthDocument->getDom() : QDomDocument();
}

int StatisticsHandler::queuedCount() const
{
    QMutexLocker lock(&mutex);
    return xpathQueue.size();
}

void StatisticsHandler::addToQueue(QString xpath, QVariant value)
{
    QMutexLocker lock(&mutex);
    if (!active || lockers > 0) {
        return;
    }
    xpathQueue.append(std::move(xpath));
    valueQueue.append(std::move(value));
}

void StatisticsHandler::addLocker()
{
    QMutexLocker lock(&mutex);
    ++lockers;
}

void StatisticsHandler::removeLocker()
{
    QMutexLocker lock(&mutex);
    if (lockers > 0) {
        --lockers;
    }
}

void StatisticsHandler::queueStartUpItems()
{
    const auto config = ConfigFileHandler::getInstance();
    addToQueue(QStringLiteral("/Statistics/System/Crash"), QVariant());
    addToQueue(QStringLiteral("/Statistics/System/Languages"),
               config->getQString(QStringLiteral("Language"), QString()));
    addToQueue(QStringLiteral("/Statistics/System/StartUp"), QVariant());
    const qvdefs::UNITS unit = qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QString()));
    addToQueue(QStringLiteral("/Statistics/System/GuiUnit"), qvdefs::unit2shortQString(unit, 1));
    addToQueue(QStringLiteral("/Statistics/System/Country"), qvdefs::getSystemLanguage());
}

void StatisticsHandler::processQueue()
{
    if (filePath.isEmpty() || !monthDocument) {
        return;
    }
    QList<QString> xPathsProcess;
    QList<QVariant> queueProcess;
    {
        QMutexLocker lock(&mutex);
        xPathsProcess.swap(xpathQueue);
        queueProcess.swap(valueQueue);
    }
    if (queueProcess.isEmpty()) {
        return;
    }
    if (queueProcess.size() != xPathsProcess.size()) {
        qDebug() << "queueProcess & xPathsProcess are not equal of size";
        return;
    }
    for (int i = 0; i < queueProcess.size(); ++i) {
        applyPair(xPathsProcess.at(i), queueProcess.at(i));
    }

    QDomDocument document = monthDocument->getDom();
    if (!qvdefs::saveDomToFile(document, filePath, 2)) {
        qWarning() << "Saving xml for statistics failed";
        return;
    }
    if (!isNewMonth(QDate())) {
        return;
    }
    const QString path = getStatisticFileOfTheMonth(userNumber(), monthDate, QString());
    setFilePath(path);
    if (path.isEmpty()) {
        qDebug() << "StatisticsHandler::processQueue"
                 << "XML file empty";
        monthDocument.reset();
        return;
    }
    monthDocument = std::make_shared<XMLFileHandler>(loadMonthDocument(path));
    queueStartUpItems();
}

QDomDocument StatisticsHandler::loadMonthDocument(const QString &path)
{
    // A file that could not be opened gives no document to record into.
    QDomDocument document = loadSTATXMLFile(path);
    return document.isNull() || document.documentElement().isNull() ? createFrame() : document;
}

void StatisticsHandler::applyPair(const QString &xpath, const QVariant &value)
{
    if (xpath.contains(kElements)) {
        if (value.canConvert<std::shared_ptr<Element>>()) {
            const auto element = value.value<std::shared_ptr<Element>>();
            if (element) {
                recordElement(element, xpath);
            }
        }
        return;
    }
    if (xpath.contains(kImporter)) {
        const QString name = importerNodeName(value.toString());
        if (name.isEmpty()) {
            qDebug().noquote() << "StatisticsHandler: importer text is no node name, not counted:" << value.toString();
            return;
        }
        const QList<QDomNode> nodes = monthDocument->getXPathDom(xpath + QLatin1Char('/') + name);
        if (!nodes.isEmpty()) {
            addCount(nodes.first().toElement(), kCount, 1);
        }
        return;
    }
    if (xpath.contains(kSystem)) {
        const QList<QDomNode> nodes = monthDocument->getXPathDom(xpath);
        if (nodes.isEmpty()) {
            return;
        }
        QDomElement node = nodes.first().toElement();
        const QString tag = node.tagName();
        if (tag == QLatin1String("Crash")) {
            recordCrash(xpath);
        } else if (tag == QLatin1String("Languages") || tag == QLatin1String("GuiUnit")
                   || tag == QLatin1String("Country")) {
            const QString text = qvdefs::xmlSafeText(value.toString()).trimmed();
            if (!text.isEmpty()) {
                monthDocument->setXPathValue(node, QString(), text, XMLFileHandler::XPATH_ADDSORTED);
            }
        } else {
            addCount(node, kCount, 1);
        }
    }
}

void StatisticsHandler::addCount(QDomElement node, const QString &attribute, int amount)
{
    // A counter named after a value (a resolution such as m1.5e+08) must be
    // an XML name, or no later save of the month would succeed.
    static const QRegularExpression xmlName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    if (!xmlName.match(attribute).hasMatch()) {
        qDebug().noquote() << "StatisticsHandler: value is no attribute name, not counted:" << attribute;
        return;
    }
    monthDocument->setXPathNumber(node, attribute, amount, XMLFileHandler::XPATH_ADDNUMBER);
}

StatisticsHandleLocker::StatisticsHandleLocker()
    : StatisticsHandleLocker(StatisticsHandler::getInstance())
{
}

StatisticsHandleLocker::StatisticsHandleLocker(std::shared_ptr<StatisticsHandler> h)
    : handler(std::move(h))
{
    if (handler) {
        handler->addLocker();
    }
}

StatisticsHandleLocker::~StatisticsHandleLocker()
{
    if (handler) {
        handler->removeLocker();
    }
}
