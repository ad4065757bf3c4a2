#pragma once

#include "settings/ProjectSettingForm.h"

#include <QDockWidget>
#include <QList>
#include <QSet>

#include <opencv2/core.hpp>

class QCloseEvent;
class QEvent;

// The dock in which the user edits the program-wide settings of
// "config.xml". It holds the form "ProjectSettingForm"; this edition shows
// one tab, the viewer-edition General page. Each page's slot writes its
// field at once; Apply (the OK button, and closing the dock) writes the
// processing settings of the pages that were filled from the configuration,
// saves the file and hides the dock. A page never filled from the
// configuration writes nothing, so no stored setting the user never saw is
// replaced by a form default.
class SettingsEditor : public QDockWidget
{
    Q_OBJECT

public:
    // The pages whose loader has run; Apply writes only their keys.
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

    bool isPageLoaded(Page page) const { return loadedPages.contains(page); }

    // The form, for the main window's tests and screenshots.
    const ProjectSettingForm &form() const { return ui; }

public slots:
    void onApply();
    // The Web Export/Merger, Mesh/Volume and Pointcloud Export pages write
    // their keys only at Apply: these slots write nothing.
    void preferencesChangedWebMerger();
    void preferencesChangedMesh();
    void preferencesChangedCloudExport();
    // Refills the shortcut table when the Shortcuts page becomes current.
    void preferencesChangedShortCuts(int index);
    void preferencesChangedShareGeneral();

protected:
    void enterEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void loadShareGeneralPage();
    void writeProcessingKeys();

    ProjectSettingForm ui;
    // Matrices of the Experimental page's memory filler.
    QList<cv::Mat> memHold;
    QSet<int> loadedPages;
};
