// Every numbered message against an independent transcription of the
// catalogue: kind, icon, title, error-code link, default button and the
// composed text with its fill-ins.
#include "MessageTestSupport.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "messages/MessageCatalogue.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrlQuery>

namespace kvt_messages_MessageCatalogueTest {

// The namespace is inline, so the tests further down can name the fixture, the table and the
// helpers without a qualifier although they stand outside it.
inline namespace local {

// The kind decides which surface a message must appear on. Critical, Information and Warning run a
// message box of their own, Progress, Note and Question use pages of the one shared MessageDialog,
// and FirstStart runs a separate dialog. A new enumerator needs its own case in the switch of
// EveryCodeShowsItsKindTitleLinkAndText, otherwise rows of that kind are shown without their
// result being checked.
enum class Kind { Critical, Information, Warning, Progress, Note, Question, FirstStart };
// The argument list a row is shown with.
enum class Args { None, Text, Number, Files, Names, Path };

// One expected message. The rows of kCatalogue fill this aggregate by position, so moving or
// inserting a member means reordering every row. The two neighbouring bools are the easiest to
// swap unnoticed, because the row still compiles.
struct CatalogueCase {
    int code; // 0: the default box of a code that is not listed
    // Kind and title are independent of each other. Codes 211 to 219 pair the information icon
    // with the title "Error", while 241 and 242 pair the critical icon with "Information", so
    // neither can be derived from the other.
    Kind kind;
    // Compared for message boxes and progress rows. Notes and questions are held to the literal
    // "Information" in the test, and the first-start row to the literal title of its own dialog,
    // so changing the title of such a row here changes no check.
    const char *title;
    // True when the shown text must begin with the error-code link. The link is not part of the
    // body column: the test cuts it off before it compares the rest. It is checked for the message
    // box kinds, and the other kinds carry false.
    bool link;
    // True for a progress message without a known length. The test then expects the bar's maximum
    // to be 0, which Qt draws as a busy indicator, instead of the 100 set before the row is shown.
    bool busy;
    // Picks the values from argumentsFor(). The body must already contain them in their final
    // form, so a change to a sample value there has to be repeated in every row that uses it.
    Args args;
    // The value a note or question is known by once it is shown: getCode() returns it and
    // finalize() takes it. It mostly equals the code, but 311 has bit 16, so the code cannot stand
    // in for it. Rows of the message box and progress kinds carry 0.
    quint64 bit;
    // %APP%, %MAIL% and %DLBLOCK% stand for the application name, the
    // support address and the download block.
    const char *body;
};

// The order of the rows matters, because EveryCodeIsInTheTableOnce compares it with the order of
// MessageCatalogue::codes(). The bodies are compared character for character, spelling, blanks and
// line breaks included, so a changed wording in the catalogue must be copied here exactly. Sample
// arguments appear escaped in them, such as B&amp; for the name B&. The closing row with code 0 is
// not a catalogue entry and is left out of the order check.
const CatalogueCase kCatalogue[] = {
    {1, Kind::Critical, "Error", true, false, Args::None, 0, "An unknown error has occurred. Restart %APP% and try again.<br>If this error persists, contact us at: %MAIL%"},
    {2, Kind::Critical, "Error", false, false, Args::None, 0, "Incorrect password"},
    {115, Kind::Critical, "Error", true, false, Args::None, 0, "Could not check for update due to connection error!<br>You can download the newest version at<br>%DLBLOCK%"},
    {128, Kind::Note, "Information", false, false, Args::None, 128, "Warning: The chosen image resolution compared to the scan accuracy is small."},
    {200, Kind::Information, "Information", true, false, Args::None, 0, "There is already a %APP% instance running.<br>You cannot run multiple instances."},
    {201, Kind::Information, "Information", false, false, Args::None, 0, "Please restart %APP% to apply language settings."},
    {202, Kind::Information, "Information", false, false, Args::None, 0, "Please restart %APP% to apply the settings."},
    {203, Kind::Critical, "Error", true, false, Args::None, 0, "The scan project is empty or can not be read."},
    {204, Kind::Information, "Information", true, false, Args::None, 0, "Operation cannot be completed because another process is currently running. Please wait for it to finish."},
    {205, Kind::Information, "Information", true, false, Args::None, 0, "%APP% cannot open this file because the vendors API only supports ASCII characters in file and path names.<br>Change the file or path name to ASCII characters."},
    {206, Kind::Information, "Information", true, false, Args::None, 0, "%APP% cannot open this file because this Tool does not support Riegl data yet."},
    {207, Kind::Information, "Information", true, false, Args::None, 0, "You cannot save the file with this file name because %APP% only supports ASCII characters.<br>Use only ASCII characters to specify the file name."},
    {208, Kind::Information, "Information", true, false, Args::None, 0, "The FARO lsproj file is empty or some scans can not be read. Please check the project in FARO Scene.<br><br>If available please try the fws workspace file instead."},
    {209, Kind::Information, "Information", true, false, Args::None, 0, "The FARO fws file is empty or some scans can not be read. Please check the project in FARO Scene.<br><br>If available please try the lsproj workspace file instead."},
    {210, Kind::Information, "Information", true, false, Args::None, 0, "The project file does not contain all standard views or are not available.<br>The standard views have been added to the Job List and will be computed."},
    {211, Kind::Information, "Error", true, false, Args::None, 0, "Importing the project failed!<br>Please check the scanproject is valid first."},
    {212, Kind::Information, "Error", true, false, Args::None, 0, "The file format you tried to import is unknown."},
    {213, Kind::Information, "Error", true, false, Args::None, 0, "One or more of the choosen E57 scan files are not rectlinear scans.<br>At the moment we do not read unordered pointclouds."},
    {214, Kind::Information, "Error", true, false, Args::None, 0, "The project file could not be read or is not available."},
    {215, Kind::Information, "Error", true, false, Args::None, 0, "The project file could not be read, because the project has been generated with a newer version of %APP%.<br>Please update %APP%."},
    {216, Kind::Information, "Error", true, false, Args::Files, 0, "The project file could not be read, because the scan files are invalid or not available.<br><br>a.zrd<br>b&lt;1&gt;.zrd<br>c\\d.zrd"},
    {217, Kind::Information, "Error", true, false, Args::None, 0, "The project file could not be created."},
    {218, Kind::Information, "Error", true, false, Args::None, 0, "The layout file is not part of the current project.<br>Please open a the corresponding %APP% project file first."},
    {219, Kind::Information, "Error", true, false, Args::Path, 0, "The file could not be written. Please close the file in all applications.<br><br>/tmp/out&amp;.kvo"},
    {220, Kind::Information, "Information", false, false, Args::None, 0, "The file has been written successfully."},
    {221, Kind::Critical, "Error", true, false, Args::None, 0, "The KVO file cannot be opened because your %APP% version does not support the KVO file version."},
    {222, Kind::Information, "Information", false, false, Args::None, 0, "%APP% will be closed automatically via installation!"},
    {223, Kind::Critical, "Error", true, false, Args::None, 0, "The latest version of %APP% cannot be downloaded because of an unkown error.<br>Try again or visit the following web page to download the latest version: <br>%DLBLOCK%"},
    {224, Kind::Information, "Information", false, false, Args::None, 0, "The font size will be changed with a restart of the application."},
    {225, Kind::Critical, "Error", true, false, Args::Names, 0, "Some scan files could not be imported.<br><br><br>A<br>B&amp;<br><br>Please check and reimport the missing scans."},
    {226, Kind::Critical, "Error", true, false, Args::None, 0, "%APP% cannot found the scan project files.<br>Please specify the scan project files that corresponds to this layout."},
    {227, Kind::Critical, "Error", true, false, Args::None, 0, "%APP% cannot process the job because the corresponding files cannot be found. Make sure that the files exist."},
    {228, Kind::Progress, "Close scan project", false, true, Args::None, 0, "Please wait while the scan project is being closed."},
    {229, Kind::Critical, "Error", true, false, Args::None, 0, "The request cannot be sent because there is no email client.<br>Please send an email to: %MAIL%"},
    {230, Kind::Critical, "Error", true, false, Args::None, 0, "The layout cannot be created because old layout folders cannot be deleted.<br>Delete the folders manually, and try again."},
    {231, Kind::Critical, "Error", true, false, Args::None, 0, "Operation cannot be completed because the IP address you have entered is invalid.<br>Enter a correct IP address."},
    {232, Kind::Progress, "Copy files", false, false, Args::None, 0, "Please wait while the files are copied."},
    {233, Kind::Information, "Information", true, false, Args::None, 0, "The PDF file could not be open.<br>Please install a PDF viewer assoziated with the pdf file extension to open this document."},
    {234, Kind::Information, "Information", true, false, Args::None, 0, "Not enough memory on the graphics card. Please close some panorama views first."},
    {235, Kind::Information, "Information", true, false, Args::None, 0, "The project will be closed for adding scans! You can reopen the project afterwards."},
    {236, Kind::Information, "Information", true, false, Args::None, 0, "Please import the scan files first. After import you can add more files."},
    {237, Kind::Progress, "Save processing", false, false, Args::None, 0, "Please wait while the file is being saved."},
    {238, Kind::Information, "Information", true, false, Args::None, 0, "The name already exists. Please use another one."},
    {239, Kind::Critical, "Error", true, false, Args::None, 0, "There is no internet connection or transmission failed."},
    {240, Kind::Information, "Information", true, false, Args::None, 0, "Thank you for uploading."},
    {241, Kind::Critical, "Information", true, false, Args::None, 0, "No ArchiCAD instance or Velmor plugin found!"},
    {242, Kind::Critical, "Information", true, false, Args::None, 0, "The file(s) can not be copied into itself!"},
    {245, Kind::Information, "Information", false, false, Args::None, 0, "All registration information applied!"},
    {246, Kind::Information, "Information", false, false, Args::None, 0, "It is currently not possible to create the HTML file with the panorama option \"Point cloud\" in a non ASCII path.<br>Please copy the project to an ASCII path."},
    {248, Kind::Information, "Error", true, false, Args::Files, 0, "Some scans have the same file name. Therefore the project can not be merged.<br><br>a.zrd<br>b&lt;1&gt;.zrd<br>c\\d.zrd"},
    {249, Kind::Information, "Information", false, false, Args::None, 0, "This type of scan data can not be displayed as a panorama view."},
    {250, Kind::Critical, "Error", true, false, Args::Files, 0, "The project file contains double scans or names.<br><br>a.zrd<br>b&lt;1&gt;.zrd<br>c\\d.zrd<br><br>Project file has been repaired."},
    {251, Kind::Information, "Information", false, false, Args::None, 0, "The cluster can not be fixed, because the scans are not in a common group."},
    {252, Kind::Information, "Information", false, false, Args::None, 0, "The file is locked by an other instance of %APP%.<br>Please close the project on the other machine first."},
    {253, Kind::Warning, "Information", false, false, Args::None, 0, "Activating this function will delete the processed files when the element is deleted."},
    {254, Kind::Information, "Information", true, false, Args::None, 0, "The Registration was changed by another application.<br>All views will be recomputed."},
    {256, Kind::Note, "Information", false, false, Args::None, 256, "The scan data are imported successfully.<br>The standard views have been added to the Job List and will be computed."},
    {300, Kind::Information, "Information", false, false, Args::None, 0, "Operation cannot be completed because of inappropriate resolution and tile size values. The tile size will be set automatically."},
    {301, Kind::Information, "Information", true, false, Args::None, 0, "The chosen KVO file is used already!"},
    {302, Kind::Information, "Information", true, false, Args::None, 0, "The project could not be renamed. Maybe one of the folder is blocked or the new project name already exists."},
    {303, Kind::Critical, "Error", true, false, Args::None, 0, "Sections cannot be added to Job List because parallel offset is '0'. Increase parallel offset."},
    {304, Kind::Critical, "Error", true, false, Args::None, 0, "Operation cannot be completed because the clipping planes are not set correctly.<br>Increase or decrease the clipping planes and make sure that the upper clipping plane is higher than the lower clipping plane."},
    {305, Kind::Critical, "Error", true, false, Args::None, 0, "This file cannot be added to the Job List because it already exists in the Job List.<br>Change the file name or remove the existing job in the Job List."},
    {306, Kind::Critical, "Error", true, false, Args::None, 0, "No Scans selected."},
    {307, Kind::Information, "Information", true, false, Args::None, 0, "A section can be defined in the top view only."},
    {308, Kind::Information, "Information", true, false, Args::None, 0, "A layout can be defined in the front and left view only."},
    {309, Kind::Progress, "Import processing", false, false, Args::None, 0, "Please wait while the data is being imported."},
    {310, Kind::Progress, "Remove", false, false, Args::None, 0, "Please wait while the data are removed."},
    {311, Kind::Note, "Information", false, false, Args::None, 16, "Define a section by setting the start- and end points.\nClick the small arrow on the right to open the Attributes."},
    {312, Kind::Information, "Information", true, false, Args::None, 0, "The file does not contain at least 3 points for a valid polygon or the polygon is not simple."},
    {313, Kind::Progress, "Open scan project", false, true, Args::None, 0, "Please wait while the scan project is being opened."},
    {315, Kind::Critical, "Error", true, false, Args::None, 0, "%APP% cannot delete the HTML file because it is currently in use, or you have not the right to delete the file.<br>Make sure that the HTML file is not in use and that you have the necessary permissions to delete it."},
    {316, Kind::Critical, "Error", true, false, Args::None, 0, "%APP% cannot delete the HTML folder because it is currently in use, or you have not the right to delete the folder.<br>Make sure that the HTML folder is not in use and that you have the necessary permissions to delete it."},
    {318, Kind::Information, "Information", true, false, Args::None, 0, "Please note that the LOG file will be converted to the new KVO file format."},
    {319, Kind::Information, "Information", true, false, Args::None, 0, "The LOG file cannot be converted to the new KVO file format because of an unknown error."},
    {320, Kind::Critical, "Error", true, false, Args::None, 0, "This item cannot be deleted."},
    {321, Kind::Critical, "Error", true, false, Args::None, 0, "%APP% cannot merge the images because the resulting image is too small."},
    {322, Kind::Critical, "Error", true, false, Args::None, 0, "File cannot be opened because the thumbnail image cannot be found.<br>Create the layout/section again, and try again."},
    {323, Kind::Information, "Information", true, false, Args::None, 0, "This typ of image format is not supported yet."},
    {324, Kind::Information, "Information", true, false, Args::None, 0, "The chosen KVO file does not contain any elevation map layers.<br>Activate the elevation map computation in the preferences and recompute the layout."},
    {325, Kind::Information, "Information", true, false, Args::None, 0, "New volume definition can be made in top views only."},
    {326, Kind::Information, "Information", true, false, Args::None, 0, "Warning. The scan area diameter is larger than 1000m. Maybe, there are some unregistered scans."},
    {327, Kind::Progress, "Mesh processing", false, false, Args::None, 0, "Please wait while the mesh is being created."},
    {328, Kind::Information, "Information", true, false, Args::None, 0, "This tool can not be used in this view.<br>Please selected another tool."},
    {329, Kind::Progress, "Volume processing", false, false, Args::None, 0, "Please wait while volumes are being computed."},
    {330, Kind::Information, "Information", true, false, Args::None, 0, "A volume definition could not be computed, because the area is out of the elevation map bound.<br>Please adjust the area in the top view."},
    {332, Kind::Information, "Information", true, false, Args::None, 0, "There are no height points to be export available."},
    {333, Kind::Progress, "Feature detection", false, false, Args::None, 0, "Please wait while the features are being detected."},
    {334, Kind::Progress, "Scan processing", false, false, Args::None, 0, "Please wait while scan is being opened."},
    {335, Kind::Information, "Information", false, false, Args::None, 0, "The project has been saved successfully."},
    {336, Kind::Critical, "Error", true, false, Args::None, 0, "The project could not be saved!"},
    {337, Kind::Critical, "Error", true, false, Args::None, 0, "No valid feature constellation for this scan found. Please specify more features or import more geodetic points!"},
    {338, Kind::Information, "Information", true, false, Args::None, 0, "Sphere fit was not successful!"},
    {339, Kind::Information, "Information", true, false, Args::None, 0, "There are not enough geodetic points!"},
    {340, Kind::Information, "Information", true, false, Args::None, 0, "There are not enough features in the scan!"},
    {341, Kind::Information, "Information", true, false, Args::None, 0, "The chosen definition is out of bounds!"},
    {342, Kind::Information, "Information", true, false, Args::None, 0, "The chosen definition is out of bounds!"},
    {343, Kind::Information, "Information", true, false, Args::None, 0, "There is no information about the height at this point location!"},
    {344, Kind::Progress, "PDF writing", false, false, Args::None, 0, "Please wait while the PDF is being created."},
    {345, Kind::Information, "Information", false, false, Args::Number, 0, "1234 points successfully imported!"},
    {346, Kind::Critical, "Error", true, false, Args::None, 0, "The file does not contain any points or a parse error occurred!"},
    {347, Kind::Information, "Information", true, false, Args::None, 0, "The PDF file could nor be written.<br>Please close the PDF in all other applications first."},
    {348, Kind::Information, "Information", true, false, Args::None, 0, "This feature is not supported yet!"},
    {349, Kind::Information, "Information", true, false, Args::None, 0, "This tool can be used in the top view only."},
    {350, Kind::Information, "Information", true, false, Args::None, 0, "The automatic vectorization can be performed on layout and section without intensity and color only!"},
    {351, Kind::Information, "Error", true, false, Args::None, 0, "The sheet is not available."},
    {352, Kind::Information, "Information", true, false, Args::None, 0, "There are uninitialized scans. The adjustment can not be performed.<br>You can deactivate the scans, perform an assignment to geodetic points or connect the scans manually."},
    {353, Kind::Information, "Information", true, false, Args::None, 0, "There is no 3d information at the choosen position available!"},
    {354, Kind::Information, "Information", true, false, Args::None, 0, "The tool can be used in the standard views only!"},
    {355, Kind::Information, "Information", true, false, Args::None, 0, "The intersection point is outside a valid range!"},
    {356, Kind::Information, "Information", true, false, Args::None, 0, "The lines are already intersected!"},
    {357, Kind::Information, "Information", true, false, Args::None, 0, "The automatic vectorization is designed for sections with sharp contours only. It is not advisable to perform auto vectorization on the standardviews!"},
    {358, Kind::Information, "Information", true, false, Args::None, 0, "This element can not be duplicated!"},
    {359, Kind::Information, "Information", true, false, Args::None, 0, "This element can not be removed!"},
    {360, Kind::Warning, "Information", true, false, Args::None, 0, "The metric in a spacewarp projection is not euclidean.<br>All metric values (e.g. angles, distances, coordinates) are invalid."},
    {361, Kind::Progress, "Constellation detection", false, false, Args::None, 0, "Please wait while the constellations are being searched."},
    {362, Kind::Information, "Information", true, false, Args::None, 0, "The vector group was already processed for this view.<br>Please edit the vector group first to continue."},
    {363, Kind::Information, "Information", true, false, Args::None, 0, "Find spheres in a section is supported for unordered point clouds only. For ordered point clouds from a terrestrial laserscanner please use the panorama views instead."},
    {364, Kind::Information, "Information", true, false, Args::None, 0, "Please select a vectorizer line to use this tool."},
    {365, Kind::Information, "Information", true, false, Args::None, 0, "This element can not be renamed!"},
    {366, Kind::Progress, "Profile", false, true, Args::None, 0, "Please wait while the profiles are being processed."},
    {367, Kind::Information, "Information", true, false, Args::None, 0, "The corresponding point must be in a different view."},
    {368, Kind::Information, "Information", true, false, Args::None, 0, "There is no valid constellation. Please increase the maximum difference and try again."},
    {369, Kind::Information, "Information", true, false, Args::None, 0, "Features can not be searched in virtual scans."},
    {370, Kind::Critical, "Error", true, false, Args::Text, 0, "An internal logical violation occured.<br><br>x&lt;b&gt;&amp;y<br><br>Please contact:<br>%MAIL%"},
    {371, Kind::Information, "Information", true, false, Args::None, 0, "Adjustment can not be performed.<br>Make sure, that each scan is connected to at least 3 points, targets or spheres to an other scan and no independent groups exist.<br><br>Add additional features or enable weak configurations and try again."},
    {372, Kind::Information, "Information", true, false, Args::None, 0, "The number of geodetic points is below 3. The adjustment therefore neglect them and use the first scan as the origin scan."},
    {373, Kind::Information, "Information", true, false, Args::None, 0, "The adjustment does not converged. The adjustment should converge in at least 5 iterations. Maybe, there are still wrong correspondences. Please perform the constellation search again using no incremental constellation search, check the residuals and try again."},
    {374, Kind::Information, "Information", true, false, Args::Text, 0, "The element x&lt;b&gt;&amp;y is out of the area. This can happen because of data inconsistency.\nThe element has been removed."},
    {375, Kind::Information, "Information", true, false, Args::None, 0, "Please create or open a project first!"},
    {376, Kind::Progress, "Search Constellation", false, true, Args::None, 0, "Please wait while the constellations are being searched."},
    {377, Kind::Progress, "Update Registration", false, true, Args::None, 0, "Please wait while the registration is updated."},
    {378, Kind::Information, "Information", true, false, Args::None, 0, "No origin scan or at least 3 geodetic points detected.<br>The first scan has been set to origin scan automatically."},
    {379, Kind::Information, "Information", true, false, Args::None, 0, "The adjustment does not converged. The adjustment should converge in at least 5 iterations. Maybe, there are still wrong correspondences. Please compute the registration in FARO scene again using \"Find correspondences in scan positions\" and try again.<br>Otherwise please activate \"Stabilze Adjustemnt\"."},
    {380, Kind::Information, "Information", true, false, Args::None, 0, "The scan can not be renamed."},
    {381, Kind::Information, "Information", true, false, Args::None, 0, "Multiview for 3D points has been deactivated to support Dravel interface correctly!"},
    {382, Kind::Warning, "Information", true, false, Args::None, 0, "The point number already exists."},
    {383, Kind::Progress, "Create processing", false, false, Args::None, 0, "Please wait while the panorama is being processed."},
    {384, Kind::Information, "Information", true, false, Args::Text, 0, "Maximum of x&lt;b&gt;&amp;y points reached!<br>More points will not be imported."},
    {385, Kind::Information, "Information", true, false, Args::Text, 0, "Parser was not able to read line x&lt;b&gt;&amp;y!<br>This and other not parsable lines will be skipped."},
    {386, Kind::Information, "Information", true, false, Args::None, 0, "Please don't choose the same coordinate axis twice."},
    {387, Kind::Information, "Information", true, false, Args::None, 0, "There is one missing axis (X / Y / Z).<br>All three needs to be set."},
    {388, Kind::Information, "Information", true, false, Args::None, 0, "Some scans has to be preprocessed for 3D visualization.<br>Please start the LOD job in the job list."},
    {389, Kind::Information, "Information", true, false, Args::None, 0, "At least 5 points are necessary to estimate an ellipse."},
    {390, Kind::Information, "Information", true, false, Args::None, 0, "The import file does not match the specifications or images has not been found."},
    {391, Kind::Information, "Information", true, false, Args::Names, 0, "These jobs are not computed in this edition, so they made no results:<br><br>A<br>B&amp;"},
    {392, Kind::Critical, "Error", true, false, Args::Names, 0, "The annotations could not be written to these layout files, so the project stays open and nothing is lost. Make room on the disk or check the files' permissions, then close the view or the project again, which writes them:<br><br>A<br>B&amp;"},
    {393, Kind::Critical, "Error", true, false, Args::Names, 0, "These layout files cannot be shown: their tiles have no pixels, because the resolution or the tile width they give is 0 or less. Render the layouts again:<br><br>A<br>B&amp;"},
    {394, Kind::Critical, "Error", true, false, Args::Names, 0, "The scan converter did not compute these layouts, for the reason given with each:<br><br>A<br>B&amp;"},
    {395, Kind::Critical, "Error", true, false, Args::Names, 0, "These jobs failed because a program computing them ended abnormally, as given with each. Run them again; should it happen again, send the debug log to support:<br><br>A<br>B&amp;"},
    {396, Kind::Critical, "Error", true, false, Args::Path, 0, "The file could not be written because the disk is full; it keeps what it held. Make room on the disk and try again.<br><br>/tmp/out&amp;.kvo"},
    {397, Kind::Information, "Information", true, false, Args::Names, 0, "When this project was last closed, or the program last ended, these of its jobs had not run to their end, so their results are missing or incomplete. They have been added to the Job List and run again now:<br><br>A<br>B&amp;"},
    {512, Kind::Note, "Information", false, false, Args::None, 512, "The point file must have the following structure:\n\nPoint file XYZ (*.xyz)\n\nx1 y1 z1\nx2 y2 z2\n.. .. ..\n\nCoordinate file (*.cor)\n\np1 x1 y1 z1\np2 x2 y2 z2\n.. .. ..\n"},
    {705, Kind::Information, "Information", false, false, Args::None, 0, "The selected scan files to import must be of the same type<br>Please import the unimported scans first."},
    {706, Kind::Information, "Information", false, false, Args::None, 0, "The selected Project and the current project have the same name.<br> Please change one Project name to continue."},
    {1024, Kind::Note, "Information", false, false, Args::None, 1024, "All scans are prepared for the final registration.<br>Check the residuals and start the registration job again."},
    {2048, Kind::Note, "Information", false, false, Args::None, 2048, "All scans are registered.<br>Check the residuals and start the registration job to write the protocol and finalize the registration."},
    {4096, Kind::Question, "Information", false, false, Args::None, 4096, "Do you really want to delete this element(s)?<br>This can't be undone."},
    {8192, Kind::Question, "Information", false, false, Args::None, 8192, "The scan data you try to import is located on a network drive.<br><br>We propose to copy the data to a local drive before importing to prevent unexpected terminations due to network latency. As a benefit the import will be speed up dramatically.<br><br>Do you want to continue anyway?"},
    {16384, Kind::FirstStart, "", false, false, Args::None, 16384, ""},
    {0, Kind::Critical, "Error", true, false, Args::None, 0, "An unknown error has occurred.<br>Restart %APP% and try again.<br>If this error persists, contact us at: %MAIL%"},
};

// Builds the argument list for a row. Most of the sample texts contain <, > or &, so a row passes
// only when the catalogue escapes its argument before placing it into rich text. Each kind other
// than None yields exactly one argument; for Files and Names that one argument is a whole string
// list.
QVector<QVariant> argumentsFor(Args args)
{
    // There is no default label, so a compiler that checks switches over enums can point out an
    // enumerator added to Args but not handled here.
    switch (args) {
    case Args::None:
        // An empty list, not a list with one empty value. Rows without arguments thus go through
        // the same call as a caller that passes none.
        return {};
    case Args::Text:
        // Expected back as x&lt;b&gt;&amp;y in 370, 374, 384 and 385. Left unescaped, the <b>
        // would be taken as a tag and vanish from the visible text.
        return {QStringLiteral("x<b>&y")};
    case Args::Number:
        // The braces choose the initializer-list constructor, so this is one element holding the
        // number 1234 and not a vector of 1234 empty elements. Row 345 expects the number without
        // a thousands separator.
        return {1234};
    // The rows 216, 248 and 250 expect file names without their folders. C:\scans\a.zrd becomes
    // a.zrd, cut at the backslash, and /data/b<1>.zrd becomes b&lt;1&gt;.zrd. The third path is
    // cut at its last slash and must leave c\d.zrd: splitting at backslashes there too would give
    // d.zrd.
    case Args::Files:
        // A path of this system keeps the backslashes of its names.
        return {QStringList{QStringLiteral("C:\\scans\\a.zrd"), QStringLiteral("/data/b<1>.zrd"),
                            QStringLiteral("/data/Hall\\2024/c\\d.zrd")}};
    // Two names check both the joining with <br> and the escaping: the rows expect A<br>B&amp;.
    case Args::Names:
        return {QStringList{QStringLiteral("A"), QStringLiteral("B&")}};
    // Unlike the Files samples, a path is expected in full, folder included: rows 219 and 396 end
    // in /tmp/out&amp;.kvo.
    case Args::Path:
        return {QStringLiteral("/tmp/out&.kvo")};
    }
    // Reached only for a value outside the enumerators, as each case returns. It keeps the
    // function from ending without a return value.
    return {};
}

// Builds the text that stands for %DLBLOCK% in rows 115 and 223. The addresses are read from the
// application at run time, so the expectation follows a changed address, while the layout around
// them is spelled out here. The first link shows its full address, the second shows just the host
// of the web site.
QString expectedDownloadBlock()
{
    const QString dl = QuarvindApplication::currentDownloadUrl();
    const QString web = QuarvindApplication::currentWebSite();
    // The three values go into one arg() call, which fills all markers in a single pass. With
    // chained calls, a percent sequence inside the first address, such as %2F, would be read as
    // marker %2 and overwritten by the next value. The marker %1 occurs twice and both places are
    // filled.
    return QStringLiteral("<br>64bit: <a href=\"%1\">%1</a><br><br><br><a href=\"%2\">%3</a>")
        .arg(dl, web, QUrl(web).host());
}

// Turns the body column of a row into the text that must appear. Each replace() covers every
// occurrence, which row 215 needs because it names the application twice. Name, mail address and
// download block go in as they are, without escaping; the sample arguments are already escaped in
// the table.
QString expectedBody(const CatalogueCase &c)
{
    // The literal is read as Latin-1, one character per byte. The present bodies are plain ASCII;
    // an umlaut typed into a UTF-8 source would arrive as two characters and fail the comparison.
    QString body = QString::fromLatin1(c.body);
    body.replace(QStringLiteral("%APP%"), QCoreApplication::applicationName());
    body.replace(QStringLiteral("%MAIL%"), QuarvindApplication::currentSupportMail());
    // Replaced last, so the text of the inserted block is not searched for the other two markers.
    body.replace(QStringLiteral("%DLBLOCK%"), expectedDownloadBlock());
    return body;
}

// The anchors of a rich text: (address, visible text), as the label that
// shows it sees them.
QList<QPair<QString, QString>> anchors(const QString &html)
{
    QList<QPair<QString, QString>> out;
    // Parsing with QTextDocument also decodes entities in the addresses. Callers therefore compare
    // with a plain & between the query values, however the HTML spells it.
    QTextDocument doc;
    doc.setHtml(html);
    // Blocks and fragments are visited in document order, so the first entry is the first link of
    // the text. Callers rely on this to find the error-code link ahead of any link in the body. A
    // text without links gives an empty list.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment is a run of text with one character format. A link with part of its text
            // in bold would therefore yield two entries with the same address, which matters to
            // tests that count the entries.
            if (f.charFormat().isAnchor()) {
                out << qMakePair(f.charFormat().anchorHref(), f.text());
            }
        }
    }
    return out;
}

// Brings the shared configuration into a known state around each test. The flags and the language
// live in a singleton, so a value set by one test would otherwise be seen by the next one in the
// same process.
class CatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // In -1 every bit is set, so the notes, the questions and the first-start dialog, which
        // are tied to single bits such as 16, 4096 or 16384, start from flags with none cleared.
        config()->setLong(QStringLiteral("WaitFlags"), -1);
        // The table test expects link addresses that end in "&lang=" with nothing behind it, which
        // holds only while the language setting is empty.
        config()->setQString(QStringLiteral("Language"), QString());
    }
    // GoogleTest runs this even when a failed ASSERT has left the test early, so a "de" or
    // "detect" set in a test body does not stay behind in the shared configuration.
    void TearDown() override { config()->setQString(QStringLiteral("Language"), QString()); }
    static std::shared_ptr<ConfigFileHandler> config() { return ConfigFileHandler::getInstance(); }
};

// Recognizes the link that precedes the body of a message box. For code 227 it matches the anchor
// with the visible text "Code:  227", two blanks after the colon, together with the two line
// breaks behind it. The leading ^ demands that the link opens the text, so a link further into the
// body does not count.
QString linkPrefixPattern()
{
    // Group 1 is the address and group 2 the code. The test reads group 2 and takes the address
    // from anchors(), which decodes it. The raw string needs its delimiter re because the pattern
    // itself contains a closing parenthesis followed by a quote, which would end a plain raw
    // string.
    return QStringLiteral(R"re(^<a href="([^"]*)">Code:  (\d+)</a><br><br>)re");
}

} // namespace

// Ties the table to the catalogue in both directions. The vectors are equal only with the same
// length, values and order, so a code added, dropped, repeated or moved on one side alone fails
// here. Without this test, a new catalogue code with no row would go unnoticed by the row-by-row
// test, which walks this table and not the catalogue.
TEST_F(CatalogueTest, EveryCodeIsInTheTableOnce)
{
    QVector<int> listed;
    for (const CatalogueCase &c : kCatalogue) {
        // Code 0 marks the row for unlisted codes, so codes() is not expected to return it.
        if (c.code != 0) {
            listed << c.code;
        }
    }
    EXPECT_EQ(MessageCatalogue::codes(), listed);
}

// Shows each row through the real service and checks where it appears and what it says. The same
// service and dialog serve all rows in turn, so every branch also checks that the dialog is hidden
// at its end; a page left open by one row would falsify the visibility checks of the next.
TEST_F(CatalogueTest, EveryCodeShowsItsKindTitleLinkAndText)
{
    const auto service = StandardMessages::getInstance();
    const auto dialog = service->getDialog();
    // Answers whatever dialog runs while a row is shown or finalized. The order of the tests
    // matters: the message box and the first-start form are singled out first, because the button
    // names below belong to the shared MessageDialog. Any other dialog that runs must have a
    // pb_ok2 button.
    kvtest::Answering answer([](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            box->button(QMessageBox::Ok)->click();
        } else if (d.objectName() == QLatin1String("FirstInitForm")) {
            // findChild() also returns buttons on hidden pages, so finding pb_yes does not prove
            // that the question page is up. The visibility check decides between a question,
            // answered with Yes, and a note, answered with OK.
            d.reject();
        } else if (auto *yes = d.findChild<QPushButton *>(QStringLiteral("pb_yes")); yes && yes->isVisible()) {
            yes->click();
        } else {
            d.findChild<QPushButton *>(QStringLiteral("pb_ok2"))->click();
        }
    });
    const QRegularExpression linkPrefix(linkPrefixPattern());

    for (const CatalogueCase &c : kCatalogue) {
        // 9999 is not among the listed codes, so it leads to the default box. The default text
        // must still name the requested code: its link is checked for 9999, not for 0.
        const int code = c.code == 0 ? 9999 : c.code;
        // Adds the code to each failure message of this round; otherwise all rows would report the
        // same source lines.
        SCOPED_TRACE(code);
        const QString body = expectedBody(c);
        // The counter runs on over the whole loop, so each row is judged by the difference. Adding
        // 1 stands for one dialog having run, an unchanged count for none.
        const int runsBefore = answer.runs;
        // Created anew for each row, so a warning found in it belongs to the message just shown.
        kvtest::LogCapture log;
        // Undoes what a busy row leaves on the shared bar. Row 228 sets the maximum to 0; without
        // this reset a later row such as 232 could inherit that 0 although it expects 100.
        dialog->ui.progress1->setRange(0, 100);
        service->showMessage(code, nullptr, argumentsFor(c.args));
        // Qt logs a warning starting with QString::arg when a value is given to a text that has no
        // marker left for it. Such a mismatch between a text and its arguments would otherwise
        // show just as a lost value.
        EXPECT_FALSE(log.contains(QStringLiteral("QString::arg"))) << log.text().toStdString();

        switch (c.kind) {
        case Kind::Critical:
        case Kind::Information:
        case Kind::Warning: {
            // An ASSERT here ends the whole test, not just this row. If no box ran, answer.last
            // still describes an earlier message, and comparing against it would report misleading
            // differences.
            ASSERT_EQ(answer.runs, runsBefore + 1);
            const kvtest::SeenBox &seen = answer.last;
            ASSERT_TRUE(seen.isMessageBox);
            // Information is the fallback of this chain and covers just Kind::Information, since
            // the three case labels above let no other kind in.
            const QMessageBox::Icon icon = c.kind == Kind::Critical ? QMessageBox::Critical
                                           : c.kind == Kind::Warning ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
            EXPECT_EQ(seen.icon, icon);
            EXPECT_EQ(seen.title, QString::fromLatin1(c.title));
            EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
            // With OK as the default button, the Enter key closes the box.
            EXPECT_EQ(seen.defaultButton, QStringLiteral("OK"));
            QString text = seen.text;
            const QRegularExpressionMatch m = linkPrefix.match(text);
            // Checks both directions: a link that is expected but absent fails, and so does one on
            // a row that must not have it, such as code 2.
            EXPECT_EQ(m.hasMatch(), c.link) << text.toStdString();
            if (m.hasMatch()) {
                EXPECT_EQ(m.captured(2).toInt(), code);
                const QList<QPair<QString, QString>> links = anchors(text);
                // first() requires a list that is not empty, so the test must stop here if the
                // parser found no link.
                ASSERT_FALSE(links.isEmpty());
                // The first link is the error-code link; rows 115 and 223 have two more in their
                // download block. The arg() call binds to the literal before the addition, so a
                // percent sign in the link base is left alone.
                EXPECT_EQ(links.first().first,
                          QuarvindApplication::currentLinkBase() + QStringLiteral("errorcodes.php?code=%1&lang=").arg(code));
                // Removes the matched link and its two line breaks, so that the rest can be
                // compared with the table's body, which does not contain them.
                text = text.mid(m.capturedLength());
            }
            // Compared as std::string because GoogleTest prints that as readable text when the
            // comparison fails.
            EXPECT_EQ(text.toStdString(), body.toStdString());
            // The expected format is asked of the catalogue and not of the table. This holds the
            // box to what isRichText() says about the row; a rich text shown as plain would
            // display its <br> tags literally.
            EXPECT_EQ(seen.format, MessageCatalogue::isRichText(MessageCatalogue::row(code)) ? Qt::RichText
                                                                                              : Qt::PlainText);
            EXPECT_FALSE(dialog->isVisible());
            break;
        }
        case Kind::Progress:
            // A progress message must return at once with the dialog left open, because the caller
            // goes on working while it is displayed. A dialog run here would have been counted in
            // answer.runs.
            EXPECT_EQ(answer.runs, runsBefore);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->currentPage(), MessageDialog::ProgressPage);
            EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.title));
            EXPECT_EQ(dialog->ui.sl_info1->text(), body);
            // Either the busy maximum of 0 or the 100 set before the call, which a message with a
            // known length must leave in place.
            EXPECT_EQ(dialog->ui.progress1->maximum(), c.busy ? 0 : 100);
            if (!c.busy) {
                EXPECT_EQ(dialog->ui.gb1->title(), QStringLiteral("Progress"));
            }
            // Progress messages are closed by their code, for example finalize(228), while notes
            // and questions further down are closed by their bit. The result is 0, as no button
            // was pressed.
            EXPECT_EQ(service->finalize(code), 0);
            EXPECT_FALSE(dialog->isVisible());
            break;
        case Kind::Note:
        case Kind::Question: {
            const bool question = c.kind == Kind::Question;
            // Showing a note or question just opens the page. The run that waits for an answer
            // belongs to finalize(), which is why the count stays the same here and grows by one
            // after that call.
            EXPECT_EQ(answer.runs, runsBefore);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->currentPage(), question ? MessageDialog::QuestionPage : MessageDialog::NotePage);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Information"));
            // The dialog reports the bit, not the message number: after showMessage(311) it must
            // return 16.
            EXPECT_EQ(dialog->getCode(), static_cast<int>(c.bit));
            EXPECT_EQ((question ? dialog->ui.sl_infoQuestion : dialog->ui.sl_info2)->text(), body);
            // Must come before the checks of the count and of the hidden dialog, since this call
            // runs the dialog and lets the answer above click its button. OK on a note and Yes on
            // a question both come back as QMessageBox::Yes.
            EXPECT_EQ(service->finalize(static_cast<int>(c.bit)), QMessageBox::Yes);
            EXPECT_EQ(answer.runs, runsBefore + 1);
            EXPECT_FALSE(dialog->isVisible());
            break;
        }
        case Kind::FirstStart:
            // The first-start dialog of its own, while its bit is set.
            EXPECT_EQ(answer.runs,
                      runsBefore + (ConfigFileHandler::getInstance()->getWaitFlag(16384) ? 1 : 0));
            // No other row produces this title, so the check fails if the first-start dialog did
            // not run in this round, whatever the flag says.
            EXPECT_EQ(answer.last.title, QStringLiteral("First Init Settings"));
            EXPECT_FALSE(dialog->isVisible());
            break;
        }
    }
}

// Checks the texts that append a list or a path when there is nothing to append. It calls
// composeBody() directly, so no box is opened and the error-code link is not part of the result.
TEST_F(CatalogueTest, ListTextsAddNothingWithoutTheirArgument)
{
    struct Case {
        int code;
        const char *tail; // how the text ends without an argument
    };
    // The breaks that introduce the argument disappear with it. For 216 both <br> before the file
    // names go, and the text ends at the full stop. For 225 one break belongs to the list: the
    // table has three before the names and two after them, and without names four remain. For 250
    // it is two before and two after, which leaves three.
    const Case cases[] = {
        {216, "because the scan files are invalid or not available."},
        {248, "Therefore the project can not be merged."},
        {219, "Please close the file in all applications."},
        {225, "imported.<br><br><br><br>Please check and reimport the missing scans."},
        {250, "names.<br><br><br>Project file has been repaired."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString body = MessageCatalogue::composeBody(MessageCatalogue::row(c.code), {});
        EXPECT_TRUE(body.endsWith(QLatin1String(c.tail))) << body.toStdString();
        // This passes one argument that is an empty list, unlike the call above, which passes no
        // argument at all. Both must give the same text, also for 219, whose argument is normally
        // a single path.
        const QString empty = MessageCatalogue::composeBody(MessageCatalogue::row(c.code), {QStringList()});
        EXPECT_EQ(empty, body);
    }
}

// These texts have a marker in the middle of a sentence and read the first argument. Taking the
// first element of an empty QVector is not allowed, so composeBody() has to check for it and fall
// back to an empty text or, for a number, to 0.
TEST_F(CatalogueTest, CodesReadingTheFirstArgumentAcceptAnEmptyList)
{
    kvtest::LogCapture log;
    // A count without an argument reads as 0, where the text codes below leave a gap.
    EXPECT_EQ(MessageCatalogue::composeBody(MessageCatalogue::row(345), {}), QStringLiteral("0 points successfully imported!"));
    // The two blanks in a row are those that surround the empty argument; the sentence itself is
    // not closed up.
    EXPECT_TRUE(MessageCatalogue::composeBody(MessageCatalogue::row(374), {}).startsWith(QLatin1String("The element  is out")));
    EXPECT_TRUE(MessageCatalogue::composeBody(MessageCatalogue::row(384), {}).startsWith(QLatin1String("Maximum of  points")));
    EXPECT_TRUE(MessageCatalogue::composeBody(MessageCatalogue::row(385), {}).startsWith(QLatin1String("Parser was not able to read line !")));
    // Four breaks remain, the two before the argument and the two after it. This differs from 225,
    // where a break goes away with the empty list.
    EXPECT_TRUE(MessageCatalogue::composeBody(MessageCatalogue::row(370), {}).contains(QLatin1String("occured.<br><br><br><br>Please")));
    // Looked at after all calls, so it covers each of them: an empty value must still be given to
    // a text that has a marker for it.
    EXPECT_FALSE(log.contains(QStringLiteral("QString::arg")));
}

// Tests the link by itself, without a box: its base address, the language taken from the setting,
// and the encoding of an unusual language value.
TEST_F(CatalogueTest, ErrorCodeLinkCarriesCodeAndLanguage)
{
    const QString base = QuarvindApplication::currentLinkBase();
    EXPECT_TRUE(base.startsWith(QLatin1String("https://kelvane.example.org/")));
    // The page name is appended straight to the base, so without the closing slash the two would
    // run together.
    EXPECT_TRUE(base.endsWith(QLatin1Char('/')));

    config()->setQString(QStringLiteral("Language"), QStringLiteral("de"));
    const auto links = anchors(MessageCatalogue::errorCodeLink(227, MessageCatalogue::linkLanguage()));
    // The next check indexes element 0, so the test stops here unless there is exactly one link.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].first, base + QStringLiteral("errorcodes.php?code=227&lang=de"));
    // Checked on the HTML itself, because the two blanks after the colon collapse to one once the
    // text is rendered.
    EXPECT_TRUE(MessageCatalogue::errorCodeLink(227, QStringLiteral("de")).contains(QStringLiteral(">Code:  227</a>")));

    // The value "detect" must be resolved to the system language and not passed on as a word. An
    // empty setting is different: the table test expects the link to keep an empty language for
    // it.
    config()->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
    EXPECT_EQ(MessageCatalogue::linkLanguage(), qvdefs::getSystemLanguage());
    EXPECT_FALSE(MessageCatalogue::linkLanguage().isEmpty());

    // A language value from a hand-edited configuration stays one value.
    const QString hostile = QStringLiteral("de&code=1\"><b>x");
    // value(0) returns an empty pair when no link was found, so a failure shows up in the
    // comparisons below instead of as an index outside the list.
    const QUrl url(anchors(MessageCatalogue::errorCodeLink(227, hostile)).value(0).first);
    const QUrlQuery query(url);
    // Were the value not encoded, its &code=1 would become a query item of its own, and this list
    // would hold 227 and 1. Its quote would likewise end the href attribute early.
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("code")), QStringList{QStringLiteral("227")});
    // Full decoding has to give back the exact original, which shows that the characters were
    // encoded and not dropped.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("lang"), QUrl::FullyDecoded), hostile);
}

// Follows the language setting through showMessage() to the box itself. The test before it calls
// errorCodeLink() directly and so cannot tell whether the service passes the current language
// along.
TEST_F(CatalogueTest, LinkOfTheShownBoxFollowsTheLanguageSetting)
{
    config()->setQString(QStringLiteral("Language"), QStringLiteral("de"));
    // Accepting the dialog is enough here, since the test reads the recorded text and not the
    // result.
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    StandardMessages::getInstance()->showMessage(227);
    ASSERT_EQ(answer.runs, 1);
    const auto links = anchors(answer.last.text);
    ASSERT_FALSE(links.isEmpty());
    EXPECT_EQ(links[0].first, QuarvindApplication::currentLinkBase() + QStringLiteral("errorcodes.php?code=227&lang=de"));
    // Rich text shows the two blanks as one.
    EXPECT_EQ(links[0].second.simplified(), QStringLiteral("Code: 227"));
    // The link has to open the text, with the body behind it, which is also what
    // linkPrefixPattern() expects of the table rows.
    EXPECT_TRUE(answer.last.text.startsWith(QStringLiteral("<a href=\"")));
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral(">Code:  227</a><br><br>")));
}

// An argument with markup must reach the reader as typed. The texts are rendered with
// QTextDocument and then compared as plain text, so the test does not depend on which entities the
// catalogue uses for escaping.
TEST_F(CatalogueTest, ArgumentsShowLiterally)
{
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    const QString hostile = QStringLiteral("<b>bold</b> & <a href=\"x\">y</a>");
    StandardMessages::getInstance()->showMessage(374, nullptr, {hostile});
    ASSERT_EQ(answer.runs, 1);
    // Confirms that the box interprets markup. In a plain text box the argument would appear
    // literally without any escaping, and the checks below would prove nothing.
    EXPECT_EQ(answer.last.format, Qt::RichText);
    QTextDocument doc;
    doc.setHtml(answer.last.text);
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("The element ") + hostile + QStringLiteral(" is out")));
    // If the argument were not escaped, its own <a href="x"> would be parsed as a second link and
    // the count would be 2.
    EXPECT_EQ(anchors(answer.last.text).size(), 1); // only the error-code link

    // The same for a file list. The folder /p/ is cut off and the name <i>&.zrd remains; it has no
    // slash of its own that could move the cut.
    StandardMessages::getInstance()->showMessage(216, nullptr, {QStringList{QStringLiteral("/p/<i>&.zrd")}});
    // setHtml() replaces the former content, so the document can be used again, and answer.last
    // now describes the second box.
    doc.setHtml(answer.last.text);
    // The list is the last part of text 216, so the rendered text must end with the file name.
    EXPECT_TRUE(doc.toPlainText().endsWith(QStringLiteral("<i>&.zrd")));
}

} // namespace kvt_messages_MessageCatalogueTest
