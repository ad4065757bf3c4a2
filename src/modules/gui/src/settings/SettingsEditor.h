#pragma once

#include "settings/ProjectSettingForm.h"

#include <QColor>
#include <QDockWidget>
#include <QList>
#include <QSet>

#include <opencv2/core.hpp>

class ConfigFileHandler;
class QCloseEvent;
class QColorRampEditor;
class QComboBox;
class QEvent;
class QMultiComboBox;
class QPushButton;

// The dock in which the user edits the program-wide settings of
// "config.xml". It holds the form "ProjectSettingForm"; this edition shows
// one tab, the viewer-edition General page. Each page's slot writes its
// fields at once; Apply (the OK button, and closing the dock) writes the
// processing settings of the pages that were filled from the configuration,
// saves the file and hides the dock. A page never filled from the
// configuration writes nothing, so no stored setting the user never saw is
// replaced by a form default.
class SettingsEditor : public QDockWidget
{
    Q_OBJECT

public:
    // The pages with a loader; Apply writes only the keys of loaded pages.
    enum Page {
        PageGeneral,
        PageGUI,
        PageSection,
        PageWebMerger,
        PageSketch,
        PageMesh,
        PageVectorizer,
        PageCloudExport,
        PageRegistration,
        PageExperimental,
        PageShareGeneral,
    };

    explicit SettingsEditor(QWidget *parent);
    ~SettingsEditor() override;

    // Fills a page from the configuration and connects its fields to its
    // slot, once; a page is loaded when it is first shown.
    void loadPage(Page page);
    bool isPageLoaded(Page page) const { return loadedPages.contains(page); }

    // The Experimental page's memory filler: holds `mebibytes` blocks of one
    // MiB, each written so the memory is really taken. When memory runs out
    // it stops at what it holds (logged); returns the blocks held.
    int fillMemory(int mebibytes);

    // The form, for the main window's tests and screenshots.
    const ProjectSettingForm &form() const { return ui; }

public slots:
    void onApply();
    void preferencesChangedGlobal();
    void preferencesChangedGUI();
    void preferencesChangedSection();
    // The Web Export/Merger, Mesh/Volume and Pointcloud Export pages write
    // their keys only at Apply: these slots write nothing.
    void preferencesChangedWebMerger();
    void preferencesChangedSketch();
    void preferencesChangedMesh();
    void preferencesChangedCloudExport();
    void preferencesChangedVectorizer();
    void preferencesChangedExperimental();
    void preferencesChangedRegistration();
    // Refills the shortcut table when the Shortcuts page becomes current.
    void preferencesChangedShortCuts(int index);
    void preferencesChangedShareGeneral();

protected:
    void enterEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void loadShareGeneralPage();
    void loadGeneralPage();
    void loadGUIPage();
    void loadSectionPage();
    void loadSketchPage();
    void loadWebMergerPage();
    void loadMeshPage();
    void loadCloudExportPage();
    void loadVectorizerPage();
    void loadExperimentalPage();
    // Fills, hides and connects the Registration page; it also reloads the
    // page after a sphere-list edit, so every connection is made once.
    void loadRegistrationPage();
    void editSphereList();
    void writeSphereActivity();
    void writeProcessingKeys();

    // Apply's keys, by page and in the order of the key table.
    void writeGeneralKeys(ConfigFileHandler &config);
    void writeGUIKeys(ConfigFileHandler &config);
    void writeSectionResolutionKeys(ConfigFileHandler &config);
    void writeExportSwitches(ConfigFileHandler &config);
    void writeSectionCadKeys(ConfigFileHandler &config);
    void writeSketchKeys(ConfigFileHandler &config);
    void writeSketchInterpolation(ConfigFileHandler &config);
    void writeWebMergerKeys(ConfigFileHandler &config);
    void writeMeshKeys(ConfigFileHandler &config);
    void writeVectorizerKeys(ConfigFileHandler &config);
    void writeCloudExportKeys(ConfigFileHandler &config);
    void writeExperimentalKeys(ConfigFileHandler &config);
    void writeRegistrationKeys(ConfigFileHandler &config);

    // What the twin fields of several pages write and update alike.
    void writeFontSize(int size);
    void writeIconSize(int size);
    void writeScanNameAngle(int degrees);
    void writeScanNameFontSize(int size);
    void writeScanColorizeMethod(int index);
    void writeGrid(double stepMetres, double angleDegrees);
    void writeHeightPoints(int precision, bool multiview, bool textVisible, bool setTextVisible);
    void writePanoramaOpening(bool planar, bool backgroundLoader, int layerIndex, bool layerChosen);
    void fillPointText(QMultiComboBox *box);
    void writePointText(QMultiComboBox *box);
    void fillLayerChoice(QComboBox *box);
    // Shows the stored depth colour ramp in the editor (a text that does not
    // parse leaves the default ramp) and lets the ">" button open the
    // editor's pop-up with its generated ramps, presets, range and stops.
    void loadDepthRamp(QColorRampEditor *editor, QPushButton *popupButton);
    // The editor's ramp as the style sheet stored in "PanoramaDepthColorMap".
    static QString depthRampText(const QColorRampEditor *editor);

    void protocolChanged(QObject *sender);
    void editLayerList();
    // The colour dialog; an invalid colour when cancelled.
    QColor chooseColor(const QColor &initial, bool withAlpha);
    // "<program folder>/images", and a "./"-relative default resolved
    // against the program's folder, never the working folder.
    static QString programImageFolder();
    static QString resolveProgramPath(const QString &path);

    ProjectSettingForm ui;
    // Matrices of the Experimental page's memory filler.
    QList<cv::Mat> memHold;
    QSet<int> loadedPages;
    // The index in the stored sphere lists of each item of the sphere
    // choice (unreadable stored diameters have no item).
    QList<int> sphereItemIndexes;
};
