/*
 * Builds the dock with the project settings: a tab widget above an OK button. setupUi creates
 * empty pages, has them filled by one setup method per page and puts them into the tab widget
 * last. The page pointers are members shared with those methods, so a method such as
 * setupShortcutTab must not run before its page exists.
 */
#include "settings/ProjectSettingForm.h"

#include "settings/FormHelpers.h"
#include "shortcuts/QShortCutWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

void ProjectSettingForm::setupUi(QDockWidget *dock)
{
    // A name the caller has already given to the dock is kept.
    if (dock->objectName().isEmpty()) {
        dock->setObjectName(QStringLiteral("ProjectSettingForm"));
    }
    dock->resize(1067, 764);
    dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setWindowTitle(settingsform::tr("Project Settings"));

    // Created without a parent; setWidget further down hands it to the dock, which then owns it
    // and everything inside.
    dockWidgetContents = new QWidget();
    dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
    verticalLayout_7 = new QVBoxLayout(dockWidgetContents);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    tabs = new QTabWidget(dockWidgetContents);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setEnabled(true);
    tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout_7->addWidget(tabs);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // The expanding spacer pushes the OK button to the right edge.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_prefapply = new QPushButton(dockWidgetContents);
    pb_prefapply->setObjectName(QStringLiteral("pb_prefapply"));
    pb_prefapply->setText(settingsform::tr("    OK     "));
    pb_prefapply->setIconSize(QSize(20, 20));
    horizontalLayout_3->addWidget(pb_prefapply);
    verticalLayout_7->addLayout(horizontalLayout_3);
    dock->setWidget(dockWidgetContents);

    // Drives both loops below, and its order is the order of the tabs. It stores the addresses of
    // the member pointers, since the pages themselves do not exist yet.
    const struct {
        QWidget **page;
        const char *name;
        const char *title;
    } pages[] = {
        {&generaltab, "generaltab", QT_TRANSLATE_NOOP("ProjectSettingForm", "General")},
        {&view3d, "view3d", QT_TRANSLATE_NOOP("ProjectSettingForm", "GUI")},
        {&layouttab, "layouttab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Layouts/Section/Space Warp")},
        {&webtab, "webtab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Web Export/Merger")},
        {&Sketchtab, "Sketchtab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Sketch/Panorama")},
        {&meshtab, "meshtab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Mesh/Volume")},
        {&vectorizertab, "vectorizertab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Vectorizer")},
        {&cloudexporttab, "cloudexporttab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Pointcloud Export")},
        {&registertab, "registertab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Registration")},
        {&shortcuttab, "shortcuttab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Shortcuts")},
        {&Experimentaltab, "Experimentaltab", QT_TRANSLATE_NOOP("ProjectSettingForm", "Experimental")},
        {&sharetab, "sharetab", QT_TRANSLATE_NOOP("ProjectSettingForm", "General")},
    };
    // All pages must exist before the setup calls, which install layouts and widgets on them.
    for (const auto &p : pages) {
        *p.page = new QWidget();
        (*p.page)->setObjectName(QLatin1String(p.name));
    }

    // The order of these calls does not affect the tabs: setupSketchTab runs before setupWebTab,
    // yet the web page comes first on screen.
    setupGeneralTab();
    setupGUITab();
    setupSectionTab();
    setupSketchTab();
    setupWebTab();
    setupMeshTab();
    setupCloudExportTab();
    setupVectorizerTab();
    setupRegistrationTab();
    setupExperimentalTab();
    setupShortcutTab();
    setupShareTab();

    // addTab gives the pages, parentless until now, to the tab widget. The titles were only marked
    // for translation in the table and are translated here.
    for (const auto &p : pages) {
        tabs->addTab(*p.page, settingsform::tr(p.title));
    }
    tabs->setCurrentIndex(0);
}

void ProjectSettingForm::setupShortcutTab()
{
    // Passing the page to the constructor installs the layout on it, so shortcuttab must have been
    // created by setupUi and must not have a layout yet.
    horizontalLayout_23 = new QHBoxLayout(shortcuttab);
    horizontalLayout_23->setObjectName(QStringLiteral("horizontalLayout_23"));
    w_shortcuts = new QShortCutWidget(shortcuttab);
    w_shortcuts->setObjectName(QStringLiteral("w_shortcuts"));
    horizontalLayout_23->addWidget(w_shortcuts);
}
