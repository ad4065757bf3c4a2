#pragma once

// Projects on disk for the annotation import and export tests: a project
// with real scan containers and standard layouts (top, front) that the main
// window opens, and layout files whose annotations are saved from elements.

#include "../mainwindow/CloseMainWindow.h"
#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "elements/Element.h"
#include "layout/KvoFileHandler.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCModelBase.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace annoimport {

// A layout file of one "layout" sheet of one 10 m tile seen from the
// projection ("top", "front", ...), belonging to the project file.
inline void writeLayout(const QString &path, const QString &projectFile, const char *projection)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const QString tile = QFileInfo(path).completeBaseName() + QStringLiteral("_t0.png");
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + tile, "PNG"));
    const QString project = QDir(folder).relativeFilePath(projectFile);
    kvtest::writeFileText(
        path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n<Project>"
              "<FilePath type=\"qvp\" relative=\"true\">" + project.toUtf8() + "</FilePath></Project>\n"
              "<Sheet id=\"0\" type=\"layout\" projection=\"" + QByteArray(projection) + "\" unit=\"m\">"
              "<Size u=\"1\" v=\"1\"/><ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">"
              "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix><TileGeometry width=\"10\" resolution=\"0.05\" "
              "minvalue=\"0\" maxvalue=\"255\"/><TileColorSettings backcolor=\"#FFFFFFFF\" mixintensity=\"0\" "
              "imagebitdepth=\"8\"/><Tile id=\"0\"><CornerLeftBottom>0 0 0</CornerLeftBottom>"
              "<CornerRightBottom>10 0 0</CornerRightBottom><CornerLeftUpper>0 10 0</CornerLeftUpper>"
              "<CornerRightUpper>10 10 0</CornerRightUpper><FilePath>" + tile.toUtf8() + "</FilePath></Tile>"
              "</Sheet>\n<Annotation/>\n</KVO>\n");
}

// Replaces the annotations of a layout file with the elements.
inline void saveAnnotations(const QString &path, const QList<std::shared_ptr<Element>> &elements)
{
    KvoFileHandler kvo(path);
    kvo.setAutoClearRelations(false);
    kvo.annoElements = elements;
    ASSERT_TRUE(kvo.save(path)) << path.toStdString();
}

// A registered project "<name>.qvp" in dir with one scan and the standard
// layouts Top (seen from the top) and Front; extra layouts are referenced as
// custom layouts.
struct Project {
    kvtest::FixtureProject fixture;

    Project(const QString &dir, const QString &name, bool withTop = true)
    {
        fixture.dir = dir;
        fixture.name = name;
        fixture.scans = {kvtest::FixtureScan("S1", 0, 0, 0)};
        if (withTop) {
            fixture.standardLayouts << name + QStringLiteral("_Results/Top.kvo");
        }
        fixture.standardLayouts << name + QStringLiteral("_Results/Front.kvo");
    }
    QString file() const { return fixture.projectFile(); }
    QString layout(const QString &base) const
    {
        return fixture.dir + QLatin1Char('/') + fixture.name + QStringLiteral("_Results/") + base +
               QStringLiteral(".kvo");
    }
    QString top() const { return layout(QStringLiteral("Top")); }
    QString front() const { return layout(QStringLiteral("Front")); }

    // Writes the project, its index, containers and empty standard layouts.
    void write()
    {
        fixture.write();
        if (fixture.standardLayouts.size() == 2) {
            writeLayout(top(), file(), "top");
        }
        writeLayout(front(), file(), "front");
    }
    // Adds a custom layout reference to the project file.
    void addCustomLayout(const QString &base)
    {
        writeLayout(layout(base), file(), "top");
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace("</QVP>", "<Layout type=\"section\"><Name>" + base.toUtf8() + "</Name><FilePath type=\"kvo\">" +
                                   fixture.name.toUtf8() + "_Results/" + base.toUtf8() + ".kvo</FilePath></Layout>\n"
                                   "</QVP>");
        kvtest::writeFileText(file(), text);
    }
};

// The main window with a project opened as the user opens it.
class OpenProject
{
public:
    OpenProject() : window(std::make_unique<MainWindowQuarvind>()) {}
    ~OpenProject() { close(); }

    bool open(const QString &file)
    {
        kvtest::Answering answers([](QDialog &d) { d.accept(); });
        return window->openQvpProject(file, false);
    }
    // Saves the layouts' annotations into their files.
    void save() { ProjectManager::getInstance()->saveAllElements(false); }
    void close()
    {
        if (window) {
            viewwindows::closeProjectAndWindow(window);
        }
    }
    static MVCModelBase *model() { return ProjectManager::getInstance()->getMVCModel(); }

    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace annoimport
