/*
 * Checks scan elements against tables of fixed expectations: text forms of the render type bits
 * and the registration status, cloning, resetting, XML, counting, file writing and printing. The
 * registration status is a set of bits, and its text, its colour, the registered test and the
 * active count are all derived from it. Each table puts a status into a scan and reads one derived
 * value back. The clone, XML and print tests fill a scan first and then look at what arrives on
 * the other side, including the fields that must not arrive.
 */
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace kvt_elements_ElementScanTest {

TEST(ElementScanTest, RenderTypesToString)
{
    struct Case {
        int bits;
        const char *text;
    };
    // The words come out in a fixed order, reflection, color, points, however the bits were
    // combined. Bits without a word are dropped silently: bits 22, 23 and 0 give an empty text,
    // and ~0 gives just the three known words.
    const Case cases[] = {
        {0, ""},
        {1 << 20, "reflection"},
        {1 << 21, "color"},
        {1 << 24, "points"},
        {(1 << 24) | (1 << 20), "reflection,points"},
        {(1 << 20) | (1 << 21) | (1 << 24), "reflection,color,points"},
        {(1 << 22) | (1 << 23) | 1, ""},
        {~0, "reflection,color,points"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ElementScan::renderTypesToString(c.bits), QString::fromLatin1(c.text)) << c.bits;
    }
}

TEST(ElementScanTest, RenderTypesFromStringIsCaseSensitiveAndOrderFree)
{
    // Both ';' and ',' separate words. The result is the OR of the bits: points is 0x1000000 and
    // reflection 0x100000, together 0x1100000.
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("points;reflection")), 0x1100000u);
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("reflection,color,points")), 0x1300000u);
    // A word that does not match adds no bit and raises no error, so the result 0 cannot be told
    // from that of an empty text.
    EXPECT_EQ(ElementScan::renderTypesFromString(QStringLiteral("Color ")), 0u);
    EXPECT_EQ(ElementScan::renderTypesFromString(QString()), 0u);
}

TEST(ElementScanTest, FactoryMakesAScanWithItsInitialFields)
{
    const std::shared_ptr<Element> made = ElementFactory::getInstance()->createElement(1031);
    auto scan = std::dynamic_pointer_cast<ElementScan>(made);
    // The factory returns a base pointer; the cast must succeed before the lines below dereference
    // it, so this is an ASSERT.
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->getType(), 1031);
    EXPECT_EQ(scan->getScanID(), -1);
    EXPECT_TRUE(scan->getPassword().isEmpty());
    EXPECT_TRUE(scan->getPhiMap().empty());
    EXPECT_TRUE(scan->getThetaMap().empty());
    EXPECT_FALSE(scan->isLODEnabled());
    EXPECT_FALSE(scan->getLODContainer());
    EXPECT_EQ(scan->getSourceType(), 12);
    EXPECT_EQ(scan->getGroupNumber(), -1);
    EXPECT_TRUE(scan->isRectLinear());
    EXPECT_FALSE(scan->isProcessable());
    EXPECT_TRUE(scan->getFlags() & Element::MULTIVIEWABLE);
    EXPECT_EQ(scan->getScanColor(), QColor(0, 255, 0, 128));
    // Through the processable base the scan reaches its scan index.
    ElementProcessable *processable = scan.get();
    // The conversion above compiles only while a scan derives from ElementProcessable. A new scan
    // has no scan index yet.
    EXPECT_FALSE(processable->getZRDx());
    // Two bits are set on purpose: isVirtual has to test its own bit, not compare the whole
    // status.
    scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED);
    EXPECT_TRUE(scan->isVirtual());
}

TEST(ElementScanTest, RegStatusTextListsWordsInFixedOrder)
{
    // The order of the words is not the order of the bits: 0x83 is 0x80, 0x02 and 0x01, yet
    // Disabled (0x01) comes first and Unimported (0x02) last. "None" belongs to status 0 alone;
    // 0x10 has a bit set but no word, so its text is empty.
    struct Case {
        int status;
        const char *text;
    } cases[] = {
        {0, "None"},
        {0x44, "Registered Origin"},
        {0x83, "Disabled Virtual Unimported"},
        {0x20, "GPS"},
        {0xFF, "Disabled Registered Extern GPS Origin Virtual Unimported"},
        {0x10, ""}, // no word for bit 0x10
    };
    // One scan serves all cases, so setRegStatus must replace the old bits. If it added them, 0x10
    // after 0xFF would still list every word.
    ElementScan scan;
    for (const auto &c : cases) {
        scan.setRegStatus(c.status);
        EXPECT_EQ(scan.getRegStatusText(), QString::fromLatin1(c.text)) << c.status;
    }
}

TEST(ElementScanTest, RegStatusColorByFeatureCountOrStatus)
{
    // A count of 0 or more decides alone: from 5 green, 3 and 4 yellow, below that red. With -1
    // the status decides. The two reds differ in alpha: 64 for a low count, 0 for a status without
    // a matching bit.
    struct Case {
        int status;
        int count;
        QColor colour;
    } cases[] = {
        {0, 5, QColor(0, 255, 0, 64)},
        {0, 9, QColor(0, 255, 0, 64)},
        {0, 4, QColor(255, 255, 0, 64)},
        {0, 3, QColor(255, 255, 0, 64)},
        {0, 2, QColor(255, 0, 0, 64)},
        {0, 0, QColor(255, 0, 0, 64)},
        {0x01, 7, QColor(0, 255, 0, 64)},              // a count ignores the status
        {0x41, -1, QColor(160, 160, 164, 64)},         // Disabled wins over Origin
        {0x44, -1, QColor(255, 0, 255, 64)},           // Origin wins over Registered
        {0x04, -1, QColor(0, 255, 0, 64)},
        {0x08, -1, QColor(0, 255, 0, 64)},
        {0x00, -1, QColor(255, 0, 0, 0)},
        {0x20, -1, QColor(255, 0, 0, 0)},
        {0x80, -1, QColor(255, 0, 0, 0)},
        {0x10, -1, QColor(255, 165, 0, 100)},          // the unnamed bit: "#64FFA500"
        {0x30, -1, QColor(255, 165, 0, 100)},
        {0x11, -1, QColor(160, 160, 164, 64)},         // Disabled still wins
        {0x18, -1, QColor(0, 255, 0, 64)},             // checked after Registered/Extern
    };
    ElementScan scan;
    for (const auto &c : cases) {
        scan.setRegStatus(c.status);
        EXPECT_EQ(scan.getRegStatusColor(c.count), c.colour) << c.status << " " << c.count;
    }
}

TEST(ElementScanTest, IsRegisteredNeedsPoseAndStatusUnlessUnstructured)
{
    const cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    // A scan that is not rect linear counts as registered without pose or status. Otherwise it
    // needs a pose and at least one of the bits 0x04, 0x08, 0x40 or 0x80. GPS with Disabled (0x21)
    // is not enough, even with a pose.
    struct Case {
        bool rectLinear;
        bool withPose;
        int status;
        bool registered;
    } cases[] = {
        {false, false, 0, true},
        {true, false, 0x04, false},
        {true, true, 0x04, true},
        {true, true, 0x08, true},
        {true, true, 0x40, true},
        {true, true, 0x80, true},
        {true, true, 0x21, false},
        {true, true, 0x00, false},
    };
    for (const auto &c : cases) {
        ElementScan scan;
        scan.setRectLinear(c.rectLinear);
        // cv::Mat copies share their data, so each scan gets its own clone of the pose.
        if (c.withPose)
            scan.setMotion(pose.clone());
        scan.setRegStatus(c.status);
        EXPECT_EQ(scan.isRegistered(), c.registered) << c.rectLinear << c.withPose << " " << c.status;
    }
}

TEST(ElementScanTest, CloneCopiesDurableFieldsDeeplyAndKeepsTargetCaches)
{
    ElementScan source;
    source.setScanID(17);
    source.setPassword(QStringLiteral("secret"));
    source.setMotion(cv::Mat_<double>::eye(4, 4));
    source.setMotionCovariance(cv::Mat_<double>::eye(6, 6));
    source.setGPSPosition((cv::Mat_<double>(3, 1) << 1, 2, 3));
    source.setPhiMap(cv::Mat_<double>(1, 4, 0.5));
    source.setRegStatus(0x44);
    source.setPanoRows(123);
    source.setPanoCols(456);
    source.setScanColor(QColor(1, 2, 3, 4));
    source.setGroupNumber(5);
    source.setViewDirection(cv::Mat_<double>::eye(4, 4));
    source.setLODEnabled(true);
    source.setSourceFile(QStringLiteral("a.src"));
    source.setName(QStringLiteral("S17"));

    auto target = std::make_shared<ElementScan>();
    // The target gets its own password and group number beforehand; both must survive the clone,
    // which shows that these fields are not copied.
    target->setPassword(QStringLiteral("mine"));
    target->setGroupNumber(2);
    source.clone(target);

    EXPECT_EQ(target->getScanID(), 17);
    EXPECT_EQ(target->getName(), QStringLiteral("S17"));
    EXPECT_EQ(target->getRegStatus(), 0x44);
    EXPECT_EQ(target->getPanoRows(), 123);
    EXPECT_EQ(target->getPanoCols(), 456);
    EXPECT_EQ(target->getScanColor(), QColor(1, 2, 3, 4));
    EXPECT_TRUE(target->isLODEnabled());
    EXPECT_EQ(target->getSourceFile(), QStringLiteral("a.src"));
    EXPECT_EQ(target->getPassword(), QStringLiteral("mine"));
    EXPECT_EQ(target->getGroupNumber(), 2);
    // The view direction was set on the source but stays empty here: like password and group
    // number, it is not part of what clone copies.
    EXPECT_TRUE(target->getViewDirection().empty());
    // Deep copies: changing the target leaves the source alone.
    target->getMotion()(0, 3) = 9.0;
    target->getGPSPosition()(0) = 7.0;
    target->getPhiMap()(0, 0) = 3.0;
    // The source must still hold the values set above: 0 from the identity matrix, 1 from the GPS
    // position and 0.5 from the phi map. A shared matrix buffer would show 9, 7 and 3.
    EXPECT_EQ(source.getMotion()(0, 3), 0.0);
    EXPECT_EQ(source.getGPSPosition()(0), 1.0);
    EXPECT_EQ(source.getPhiMap()(0, 0), 0.5);
}

TEST(ElementScanTest, CleanProcessedMarksVirtualScansUnimportedAndResetsRenderSettings)
{
    auto config = ConfigFileHandler::getInstance();
    ElementScan virtualScan;
    virtualScan.setRegStatus(ElementScan::REG_VIRTUAL);
    // Both values are set so that the reset shows: cleanProcessed has to overwrite them with the
    // configured ones.
    virtualScan.setRenderTypes(0x400000);
    virtualScan.setRangeMax(3.0);
    EXPECT_FALSE(virtualScan.cleanProcessed());
    EXPECT_EQ(virtualScan.getRegStatus(), ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    // The expected values are read from the same configuration with a default, so the test does
    // not depend on what is configured where it runs.
    EXPECT_EQ(virtualScan.getRenderTypes(),
              ElementScan::renderTypesFromString(config->getQString("PanoramaRenderTypes", QString())));
    EXPECT_EQ(virtualScan.getRangeMax(), config->getDouble("PanoramaMaxScanPointDistance", 200.0));

    ElementScan realScan;
    realScan.setRegStatus(ElementScan::REG_REGISTERED);
    // The return value is false for both scans, although the virtual one was changed; it does not
    // report whether something was reset. The real scan keeps its status, without the unimported
    // bit.
    EXPECT_FALSE(realScan.cleanProcessed());
    EXPECT_EQ(realScan.getRegStatus(), ElementScan::REG_REGISTERED);
}

TEST(ElementScanTest, XmlNodeIsTheBaseNodeAndReadingReadsNothing)
{
    ElementScan scan;
    scan.setName(QStringLiteral("Scan 3"));
    scan.setScanID(3);
    QDomDocument document;
    const QDomElement node = scan.toDomElement(document, QString());
    // UUID and creation time differ from object to object, so the plain element takes over the
    // header fields of the scan. What then differs in the text could only come from the scan
    // itself.
    Element plain;
    plain.setName(QStringLiteral("Scan 3"));
    plain.setUuid(scan.getUuid());
    plain.setType(scan.getType());
    plain.setFlags(scan.getFlags());
    plain.setTime(scan.getTime());
    plain.setCadLayer(scan.getCadLayer());
    QDomDocument other;
    const QDomElement baseNode = plain.toDomElement(other, QString());
    QString a, b;
    {
        QTextStream sa(&a), sb(&b);
        node.save(sa, 0);
        baseNode.save(sb, 0);
    }
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.contains(QLatin1String("ScanID")));

    ElementScan reader;
    const QString initialName = reader.getName();
    // Reading reports success although nothing is taken over: name and scan ID keep their initial
    // values.
    EXPECT_TRUE(reader.fromDomElement(document, node, QString()));
    EXPECT_EQ(reader.getName(), initialName);
    EXPECT_EQ(reader.getScanID(), -1);
}

TEST(ElementScanTest, CountActiveScansSkipsDisabledAndVirtual)
{
    QList<std::shared_ptr<ElementScan>> scans;
    // Counted are 0, 0x04 and 0x44. 0x01 is disabled, 0x80 virtual and 0x81 both, which leaves
    // three. A status of 0 is active too; being registered is not required.
    for (int status : {0, 0x04, 0x01, 0x80, 0x44, 0x81}) {
        auto scan = std::make_shared<ElementScan>();
        scan->setRegStatus(status);
        scans.append(scan);
    }
    // A null entry is skipped, not dereferenced.
    scans.append(nullptr);
    EXPECT_EQ(countActiveScans(scans), 3);
    EXPECT_EQ(countActiveScans({}), 0);
}

TEST(ElementScanTest, WriteByteArrayFileReplacesOrLeavesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(writeByteArrayFile(path, "first, longer content"));
    // The second content is shorter than the first, so a file that was overwritten but not cut
    // would still show the old tail.
    ASSERT_TRUE(writeByteArrayFile(path, "second"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    file.close();
    // A folder in the way cannot be replaced by a file: false, folder kept.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // The inner folder makes the blocking folder non-empty, so it cannot be removed by a plain
    // rmdir either.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inner")));
    EXPECT_FALSE(writeByteArrayFile(blocked, "x"));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // A missing parent folder is not created; the write fails with false.
    EXPECT_FALSE(writeByteArrayFile(dir.filePath(QStringLiteral("missing/out.txt")), "x"));
}

TEST(ElementScanTest, PrintNamesStatusPoseAndChannels)
{
    ElementScan scan;
    scan.setScanID(4);
    scan.setRegStatus(0x44);
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    // 90 degrees about z, at (1, 2, 3).
    pose(0, 0) = 0;
    pose(0, 1) = -1;
    pose(1, 0) = 1;
    pose(1, 1) = 0;
    pose(0, 3) = 1;
    pose(1, 3) = 2;
    pose(2, 3) = 3;
    scan.setMotion(pose);
    // The bits 0x100000 and 0x1000000 print as Intensity and Points. The first is called
    // "reflection" in the text form of the render types, so the two sets of words must not be
    // mixed up.
    scan.setRenderTypes(0x100000 | 0x1000000);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    scan.print(false);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("ScanID: 4"));
    EXPECT_TRUE(lines.contains("RegStatus: Registered Origin"));
    // The position line holds the translation followed by three angles in degrees; the turn about
    // z comes last. The list is searched for whole lines, so spacing and number format count as
    // well.
    EXPECT_TRUE(lines.contains("Pos3D: 1 2 3 0 0 90")) << log.text().toStdString();
    EXPECT_TRUE(lines.contains("PosGPS: Not set"));
    EXPECT_TRUE(lines.contains("Intensity"));
    EXPECT_TRUE(lines.contains("Points"));
    EXPECT_FALSE(lines.contains("Color"));
}

} // namespace kvt_elements_ElementScanTest
