// The element and crash records, read back from the saved month file with
// xmllint.
#include "StatisticsFixture.h"

#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementWeb.h"

#include <QFileInfo>
#include <QProcess>

namespace kvt_statistics_StatisticsRecordsTest {

using stattest::StatisticsFixture;
using stattest::xpathOf;

namespace {

// A function with a return value cannot use ASSERT_TRUE, which returns nothing. A failed creation
// is therefore reported here and the null pointer still goes back to the caller.
std::shared_ptr<Element> make(int type)
{
    auto element = ElementFactory::getInstance()->createElement(type);
    EXPECT_TRUE(element) << type;
    return element;
}

// Creates through make() and casts to the class whose setters the test needs. If the factory made
// some other class, the cast gives null and the type number is reported.
template <typename T>
std::shared_ptr<T> makeAs(int type)
{
    auto element = std::dynamic_pointer_cast<T>(make(type));
    EXPECT_TRUE(element) << type;
    return element;
}

// What a shell command prints, for references such as printf and date.
QString shell(const QString &command)
{
    QProcess p;
    // The command goes through a shell because callers rely on quoting and on assignments such as
    // LC_ALL=C in front of a command.
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << command.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class StatisticsRecordsTest : public StatisticsFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first: it sets the folders and the clock that makeHandler() hands to
        // the handler.
        StatisticsFixture::SetUp();
        handler = makeHandler();
        handler->processQueue(); // the start-up items
        file = statsFile(QStringLiteral("0_032024.stats"));
    }

    // The parameter turns a pointer to a derived class into one to Element, so the variant holds
    // the same type whatever the test created. A pass follows at once, so value() can read the
    // result from the saved file.
    void record(const std::shared_ptr<Element> &element)
    {
        handler->addToQueue(QStringLiteral("/Statistics/Elements"), QVariant::fromValue(element));
        handler->processQueue();
    }

    QString value(const QString &expression) const { return xpathOf(file, expression); }

    std::shared_ptr<StatisticsHandler> handler;
    QString file;
};

TEST_F(StatisticsRecordsTest, SectionAgainstLayoutByProjection)
{
    // Both elements have the type TYPE_SECTION. The projection alone, 1 against 16, decides
    // whether "Section" or "Layout" is counted.
    auto section = make(qvdefs::TYPE_SECTION);
    section->setProjection(1);
    auto layout = make(qvdefs::TYPE_SECTION);
    layout->setProjection(16);
    record(section);
    record(layout);
    // The same object recorded again counts again; records are not matched by identity.
    record(layout);
    EXPECT_EQ(value("string(/Statistics/Elements/Section/@count)"), "1");
    EXPECT_EQ(value("string(/Statistics/Elements/Layout/@count)"), "2");
}

TEST_F(StatisticsRecordsTest, SectionDetailsUnitsExportsResolutionFormat)
{
    auto section = makeAs<ElementBaseSection>(qvdefs::TYPE_SECTION);
    section->setProjection(1);
    section->setCadUnit(qvdefs::UNIT_MILLIMETER);
    // Clearing with -1 has to come first. It leaves the three types switched on below as the only
    // ones, which the count of 3 attributes confirms.
    section->setExportType(-1, false);
    section->setExportType(qvdefs::EXPORT_DWG, true);
    section->setExportType(7, true); // pdf
    section->setExportType(qvdefs::EXPORT_3DS, true);
    section->setTileRes(0.0125);
    section->setImgExt(1);
    record(section);
    QString errors;
    ASSERT_TRUE(stattest::xmllintAccepts(file, &errors)) << errors.toStdString();
    EXPECT_EQ(value("string(/Statistics/Elements/Section/Units/@mm)"), "1");
    // The 3DS export appears as "ds3", because an attribute name may not begin with a digit.
    for (const char *name : {"dwg", "pdf", "ds3"}) {
        EXPECT_EQ(value(QStringLiteral("string(/Statistics/Elements/Section/Export/@%1)").arg(name)), "1") << name;
    }
    EXPECT_EQ(value("count(/Statistics/Elements/Section/Export/@*)"), "3");
    EXPECT_EQ(value("string(/Statistics/Elements/Section/ImageFileFormat/@jpg)"), "1");
    // Detail nodes in the order of their records.
    EXPECT_EQ(value("name(/Statistics/Elements/Section/*[1])"), "Units");
    EXPECT_EQ(value("name(/Statistics/Elements/Section/*[4])"), "ImageFileFormat");

    // No switch on: no "Export" node.
    auto cylinder = makeAs<ElementBaseSection>(qvdefs::TYPE_CYLINDRICALSECTION);
    cylinder->setExportType(-1, false);
    record(cylinder);
    EXPECT_EQ(value("string(/Statistics/Elements/CylindricalSection/@count)"), "1");
    EXPECT_EQ(value("count(/Statistics/Elements/CylindricalSection/Export)"), "0");
    // The test sets no resolution on this element, yet one is recorded, so the detail does not
    // depend on a call of setTileRes().
    EXPECT_EQ(value("count(/Statistics/Elements/CylindricalSection/ImageResolution)"), "1");
}

TEST_F(StatisticsRecordsTest, ResolutionNamesMatchPrintf)
{
    // Each value becomes an attribute name: "m" and the "%g" text, since a name may not begin with
    // a digit. So 0.0125 gives m0.0125 and 1e-5 gives m1e-05, whose "-" is allowed.
    for (double resolution : {0.0125, 0.005, 0.1, 1e-5, 2.0}) {
        auto section = makeAs<ElementBaseSection>(qvdefs::TYPE_POLYSECTION);
        section->setTileRes(resolution);
        record(section);
        // Seventeen significant digits carry a double to printf without loss, and LC_ALL=C keeps
        // the decimal point a dot.
        const QString reference = QStringLiteral("m") + shell(QStringLiteral("LC_ALL=C printf '%g' %1")
                                                                  .arg(QString::number(resolution, 'g', 17)));
        EXPECT_EQ(value(QStringLiteral("string(/Statistics/Elements/PolySection/ImageResolution/@%1)").arg(reference)),
                  "1")
            << reference.toStdString();
    }
    // Five resolutions make five attributes on one shared node, with no extra name among them.
    EXPECT_EQ(value("count(/Statistics/Elements/PolySection/ImageResolution/@*)"), "5");

    // "%g" of a large value holds a "+", which no attribute name may: that
    // detail is left out and the month file stays writable.
    auto huge = makeAs<ElementBaseSection>(qvdefs::TYPE_POLYSECTION);
    // As "%g" this value reads 1.23457e+08.
    huge->setTileRes(123456789.0);
    record(huge);
    // The element itself is still counted as the sixth; only its resolution is left out.
    EXPECT_EQ(value("string(/Statistics/Elements/PolySection/@count)"), "6");
    EXPECT_EQ(value("count(/Statistics/Elements/PolySection/ImageResolution/@*)"), "5");
    QString errors;
    EXPECT_TRUE(stattest::xmllintAccepts(file, &errors)) << errors.toStdString();
}

TEST_F(StatisticsRecordsTest, MergerWebAndCloudExportDetails)
{
    auto merger = makeAs<ElementMerger>(qvdefs::TYPE_MERGER);
    merger->setImgExt(4);
    // The unit 99 is recorded as "m", so a number without a name of its own still yields a valid
    // attribute.
    merger->setCadUnit(99);
    record(merger);
    EXPECT_EQ(value("string(/Statistics/Elements/Merger/ImageFileFormat/@webp)"), "1");
    EXPECT_EQ(value("string(/Statistics/Elements/Merger/Units/@m)"), "1");

    auto web = makeAs<ElementWeb>(qvdefs::TYPE_WEB);
    web->setPanoViewType(2);
    web->setCustomFiles({"a.html", "b.html"});
    record(web);
    // The second export has neither a view type nor files. It raises the count of the element to 2
    // but adds no attribute to "Panorama".
    auto bare = makeAs<ElementWeb>(qvdefs::TYPE_WEB);
    bare->setPanoViewType(-1);
    bare->setCustomFiles({});
    record(bare);
    EXPECT_EQ(value("string(/Statistics/Elements/Web_export/@count)"), "2");
    EXPECT_EQ(value("string(/Statistics/Elements/Web_export/Panorama/@bubble)"), "1");
    EXPECT_EQ(value("count(/Statistics/Elements/Web_export/Panorama/@*)"), "1");
    // This counter sums the files, 2 from the first export and 0 from the second. It does not
    // count exports.
    EXPECT_EQ(value("string(/Statistics/Elements/Web_export/ExternFiles/@count)"), "2");

    // The filter 1 is recorded as "octree". For -1 and 7 no filter is recorded, though the element
    // counts, so three exports leave one attribute.
    for (int filter : {1, -1, 7}) {
        auto cloud = makeAs<ElementCloudExport>(qvdefs::TYPE_CLOUDEXPORT);
        cloud->setFilterType(filter);
        record(cloud);
    }
    EXPECT_EQ(value("string(/Statistics/Elements/CloudExport/@count)"), "3");
    EXPECT_EQ(value("string(/Statistics/Elements/CloudExport/Filter/@octree)"), "1");
    EXPECT_EQ(value("count(/Statistics/Elements/CloudExport/Filter/@*)"), "1");
    QString errors;
    EXPECT_TRUE(stattest::xmllintAccepts(file, &errors)) << errors.toStdString();
}

TEST_F(StatisticsRecordsTest, FreshWebExportWithoutFilesWritesZero)
{
    auto web = makeAs<ElementWeb>(qvdefs::TYPE_WEB);
    web->setCustomFiles({});
    record(web);
    // A missing node would give an empty text, so "0" proves that the counter is written even when
    // there is nothing to add.
    EXPECT_EQ(value("string(/Statistics/Elements/Web_export/ExternFiles/@count)"), "0");
}

TEST_F(StatisticsRecordsTest, VectorGroupLinesCurvesAndDistinctPoints)
{
    auto group = make(qvdefs::TYPE_VECTORIZERGROUP);
    auto a = make(qvdefs::TYPE_VECPOINT);
    auto b = make(qvdefs::TYPE_VECPOINT);
    auto c = make(qvdefs::TYPE_VECPOINT);
    auto ab = make(qvdefs::TYPE_VECLINE);
    ab->addChild(a);
    ab->addChild(b);
    auto bc = make(qvdefs::TYPE_VECLINE);
    // The point b belongs to both lines. The lines have four ends but three distinct points, and 3
    // is what the record must show.
    bc->addChild(b);
    bc->addChild(c);
    group->addChild(ab);
    group->addChild(bc);
    group->addChild(make(qvdefs::TYPE_VECPOINT)); // directly below the group: not counted
    auto curve = make(qvdefs::TYPE_VECCURVE);
    // This point lies below a curve and is not counted either; otherwise the total would be 4.
    curve->addChild(make(qvdefs::TYPE_VECPOINT));
    group->addChild(curve);
    record(group);
    EXPECT_EQ(value("string(/Statistics/Elements/VectorizerGroup/Lines/@count)"), "2");
    EXPECT_EQ(value("string(/Statistics/Elements/VectorizerGroup/Curves/@count)"), "1");
    EXPECT_EQ(value("string(/Statistics/Elements/VectorizerGroup/Points/@count)"), "3");

    auto profiler = make(qvdefs::TYPE_PROFILELINES);
    // The line ab already counted for the group. Points are distinct within one record only, so a
    // and b count afresh here and give 2.
    profiler->addChild(ab);
    record(profiler);
    EXPECT_EQ(value("string(/Statistics/Elements/Profiler/Lines/@count)"), "1");
    EXPECT_EQ(value("string(/Statistics/Elements/Profiler/Points/@count)"), "2");
}

TEST_F(StatisticsRecordsTest, RegistrationCountsActiveScansAtAnyDepth)
{
    auto registration = make(qvdefs::TYPE_REGISTRATION);
    auto group = make(qvdefs::TYPE_TRANSFORM);
    registration->addChild(group);
    // The status is a set of flags. Scans that carry REG_DISABLED or REG_VIRTUAL are left out,
    // which leaves the statuses 0, REG_REGISTERED and REG_GPS, three scans in all.
    const int statuses[] = {0, ElementScan::REG_REGISTERED, ElementScan::REG_DISABLED, ElementScan::REG_VIRTUAL,
                            ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL, ElementScan::REG_GPS};
    // Scans go by turns to the registration and to the group below it. Of the three that count,
    // status 0 lies directly below and the other two in the group, so a search of the direct
    // children would find just 1.
    int i = 0;
    for (int status : statuses) {
        auto scan = makeAs<ElementScan>(qvdefs::TYPE_SCAN);
        scan->setRegStatus(status);
        (i++ % 2 ? group : registration)->addChild(scan);
    }
    record(registration);
    EXPECT_EQ(value("string(/Statistics/Elements/Registration/Scans/@count)"), "3");
}

TEST_F(StatisticsRecordsTest, FeatureSearchRecordsItsSwitches)
{
    auto some = makeAs<ElementFeatureFind>(qvdefs::TYPE_FEATUREFIND);
    some->setSearchSpheres(true);
    some->setSearchTargets(false);
    some->setSearchPlanes(true);
    record(some);
    EXPECT_EQ(value("string(/Statistics/Elements/FeatureFind/Spheres/@count)"), "1");
    // A switch that is off leaves no node at all, unlike the file counter of a web export, which
    // is written as 0.
    EXPECT_EQ(value("count(/Statistics/Elements/FeatureFind/Targets)"), "0");
    EXPECT_EQ(value("string(/Statistics/Elements/FeatureFind/Planes/@count)"), "1");

    // With every switch off the element still counts, while the counters of the earlier search
    // stay as they were.
    auto none = makeAs<ElementFeatureFind>(qvdefs::TYPE_FEATUREFIND);
    none->setSearchSpheres(false);
    none->setSearchTargets(false);
    none->setSearchPlanes(false);
    record(none);
    EXPECT_EQ(value("string(/Statistics/Elements/FeatureFind/@count)"), "2");
    EXPECT_EQ(value("string(/Statistics/Elements/FeatureFind/Spheres/@count)"), "1");
    EXPECT_EQ(value("count(/Statistics/Elements/FeatureFind/Targets)"), "0");
}

TEST_F(StatisticsRecordsTest, UncountedKindsLeaveTheDocumentAlone)
{
    // The comparison uses the document in memory, so even an empty node added for one of these
    // types would be noticed.
    const QString before = handler->getDocument().toString(2);
    for (int type : {qvdefs::TYPE_SCAN, qvdefs::TYPE_VECLINE, qvdefs::TYPE_TILE}) {
        record(make(type));
    }
    EXPECT_EQ(handler->getDocument().toString(2), before);
    // The variant holds the right type with a null pointer in it, which the pass has to ignore as
    // well.
    handler->addToQueue(QStringLiteral("/Statistics/Elements"), QVariant::fromValue(std::shared_ptr<Element>()));
    handler->processQueue();
    EXPECT_EQ(handler->getDocument().toString(2), before);
}

TEST_F(StatisticsRecordsTest, CrashCountsNewerDumps)
{
    const QString dump = dataPath + QStringLiteral("Quarvind64.dmp");
    const QString lastCrash = QStringLiteral("string(/Statistics/System/Crash/LastCrash)");
    const QString crashCount = QStringLiteral("string(/Statistics/System/Crash/@count)");
    const QString crash = QStringLiteral("/Statistics/System/Crash");
    // Gives the dump's modification time in local time and whole seconds, in the same form as the
    // stored text. It is read anew at each call because the test touches the file several times.
    auto stamp = [&] { return shell(QStringLiteral("date -r '%1' +%Y.%m.%d.%H.%M.%S").arg(dump)); };

    // A fresh month file without a dump got the current time at start-up;
    // start again on a new month file with a dump present.
    EXPECT_EQ(value(lastCrash), "2024.03.15.12.00.00");
    // Without the old month file the new handler begins with an empty document, so its crash check
    // is a first one again.
    QFile::remove(file);
    shell(QStringLiteral("touch -d '2024-03-10 10:20:30.700' '%1'").arg(dump));
    handler = makeHandler();
    handler->processQueue();
    // With a dump present the first check stores the dump's time, not the clock's 12:00:00, and
    // still counts nothing.
    EXPECT_EQ(value(lastCrash), stamp());
    EXPECT_EQ(value(crashCount), "");

    // The same dump (its fraction of a second dropped in the text) counts nothing.
    handler->addToQueue(crash, QVariant());
    handler->processQueue();
    EXPECT_EQ(value(crashCount), "");

    // A dump at least one second newer counts once and replaces the time.
    shell(QStringLiteral("touch -d '2024-03-10 10:20:31.900' '%1'").arg(dump));
    handler->addToQueue(crash, QVariant());
    handler->processQueue();
    EXPECT_EQ(value(crashCount), "1");
    EXPECT_EQ(value(lastCrash), stamp());
    // The first check after the newer dump replaced the stored time, so the same dump is no longer
    // newer and the count stays at 1.
    handler->addToQueue(crash, QVariant());
    handler->processQueue();
    EXPECT_EQ(value(crashCount), "1");

    // Stored texts that form no time never compare as older.
    shell(QStringLiteral("touch -d '2024-03-14 08:00:00' '%1'").arg(dump));
    // The texts have too few parts, a date that does not exist, and parts that are no numbers. The
    // dump of 14 March is later than the dates they hint at, so a lenient reading would raise the
    // count to 2.
    for (const char *text : {"2024.03.10", "2024.02.30.10.00.00", "a.b.c.d.e.f"}) {
        QDomDocument document = handler->getDocument();
        QDomElement node = document.documentElement()
                               .firstChildElement(QStringLiteral("System"))
                               .firstChildElement(QStringLiteral("Crash"))
                               .firstChildElement(QStringLiteral("LastCrash"));
        // The nodes are shared with the handler's own document, so the next pass compares the dump
        // with this text.
        node.replaceChild(document.createTextNode(QString::fromLatin1(text)), node.firstChild());
        handler->addToQueue(crash, QVariant());
        handler->processQueue();
        EXPECT_EQ(value(crashCount), "1") << text;
        // The unreadable text is neither counted against nor replaced by the dump's time.
        EXPECT_EQ(value(lastCrash), QString::fromLatin1(text));
    }
}

} // namespace kvt_statistics_StatisticsRecordsTest
