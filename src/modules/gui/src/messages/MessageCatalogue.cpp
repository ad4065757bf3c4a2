/*
 * Turns a numeric message code and its arguments into the text of a message. row() looks the code
 * up in one constant table sorted by code, whose last row stands in for unlisted codes.
 * composeBody() then joins the row's translated parts, fills in the application name, an argument
 * or a list, and appends a support address or download links. isRichText() decides from the row
 * alone whether inserted values must be escaped as HTML. The link that explains a code is built
 * apart by errorCodeLink(), and composeBody() does not add it.
 */
#include "messages/MessageCatalogue.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "platform/StoredPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <iterator>

namespace {

// Rows in ascending code order; the last row (code 0) is the default error
// box for codes that are not listed.
const MessageRow kMessageRows[] = {
    {1, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::SupportMail, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "An unknown error has occurred. Restart %1 and try again.<br>If this error persists, contact us at: ")}},
    {2, MessageKind::Critical, "Error", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Incorrect password")}},
    {115, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::DownloadBlock, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Could not check for update due to connection error!<br>You can download the newest version at<br>")}},
    {128, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 128, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Warning: The chosen image resolution compared to the scan accuracy is small.")}},
    {200, MessageKind::Information, "Information", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is already a %1 instance running.<br>You cannot run multiple instances.")}},
    {201, MessageKind::Information, "Information", false, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please restart %1 to apply language settings.")}},
    {202, MessageKind::Information, "Information", false, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please restart %1 to apply the settings.")}},
    {203, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The scan project is empty or can not be read.")}},
    {204, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Operation cannot be completed because another process is currently running. Please wait for it to finish.")}},
    {205, MessageKind::Information, "Information", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot open this file because the vendors API only supports ASCII characters in file and path names.<br>Change the file or path name to ASCII characters.")}},
    {206, MessageKind::Information, "Information", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot open this file because this Tool does not support Riegl data yet.")}},
    {207, MessageKind::Information, "Information", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "You cannot save the file with this file name because %1 only supports ASCII characters.<br>Use only ASCII characters to specify the file name.")}},
    {208, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The FARO lsproj file is empty or some scans can not be read. Please check the project in FARO Scene.<br><br>If available please try the fws workspace file instead.")}},
    {209, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The FARO fws file is empty or some scans can not be read. Please check the project in FARO Scene.<br><br>If available please try the lsproj workspace file instead.")}},
    {210, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project file does not contain all standard views or are not available.<br>The standard views have been added to the Job List and will be computed.")}},
    {211, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Importing the project failed!<br>Please check the scanproject is valid first.")}},
    {212, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file format you tried to import is unknown.")}},
    {213, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "One or more of the choosen E57 scan files are not rectlinear scans.<br>At the moment we do not read unordered pointclouds.")}},
    {214, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project file could not be read or is not available.")}},
    {215, MessageKind::Information, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project file could not be read, because the project has been generated with a newer version of %1.<br>Please update %1.")}},
    {216, MessageKind::Information, "Error", true, MessageFill::FileList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project file could not be read, because the scan files are invalid or not available.")}},
    {217, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project file could not be created.")}},
    {218, MessageKind::Information, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The layout file is not part of the current project.<br>Please open a the corresponding %1 project file first.")}},
    {219, MessageKind::Information, "Error", true, MessageFill::OptionalPath, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file could not be written. Please close the file in all applications.")}},
    {220, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file has been written successfully.")}},
    {221, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The KVO file cannot be opened because your %1 version does not support the KVO file version.")}},
    {222, MessageKind::Information, "Information", false, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 will be closed automatically via installation!")}},
    {223, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::DownloadBlock, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The latest version of %1 cannot be downloaded because of an unkown error.<br>Try again or visit the following web page to download the latest version: "), QT_TRANSLATE_NOOP("StandardMessages", "<br>")}},
    {224, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The font size will be changed with a restart of the application.")}},
    {225, MessageKind::Critical, "Error", true, MessageFill::NameList, MessageTail::None, false, 0, 0x08, {QT_TRANSLATE_NOOP("StandardMessages", "Some scan files could not be imported."), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), "Please check and reimport the missing scans."}},
    {226, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot found the scan project files.<br>Please specify the scan project files that corresponds to this layout.")}},
    {227, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot process the job because the corresponding files cannot be found. Make sure that the files exist.")}},
    {228, MessageKind::Progress, "Close scan project", false, MessageFill::None, MessageTail::None, true, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the scan project is being closed.")}},
    {229, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::SupportMail, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The request cannot be sent because there is no email client.<br>Please send an email to: ")}},
    {230, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The layout cannot be created because old layout folders cannot be deleted.<br>Delete the folders manually, and try again.")}},
    {231, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Operation cannot be completed because the IP address you have entered is invalid.<br>Enter a correct IP address.")}},
    {232, MessageKind::Progress, "Copy files", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the files are copied.")}},
    {233, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The PDF file could not be open.<br>Please install a PDF viewer assoziated with the pdf file extension to open this document.")}},
    {234, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Not enough memory on the graphics card. Please close some panorama views first.")}},
    {235, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project will be closed for adding scans! You can reopen the project afterwards.")}},
    {236, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please import the scan files first. After import you can add more files.")}},
    {237, MessageKind::Progress, "Save processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the file is being saved.")}},
    {238, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The name already exists. Please use another one.")}},
    {239, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is no internet connection or transmission failed.")}},
    {240, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Thank you for uploading.")}},
    {241, MessageKind::Critical, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "No ArchiCAD instance or Velmor plugin found!")}},
    {242, MessageKind::Critical, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file(s) can not be copied into itself!")}},
    {245, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "All registration information applied!")}},
    {246, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "It is currently not possible to create the HTML file with the panorama option \"Point cloud\" in a non ASCII path."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "Please copy the project to an ASCII path.")}},
    {248, MessageKind::Information, "Error", true, MessageFill::FileList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Some scans have the same file name. Therefore the project can not be merged.")}},
    {249, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This type of scan data can not be displayed as a panorama view.")}},
    {250, MessageKind::Critical, "Error", true, MessageFill::FileList, MessageTail::None, false, 0, 0x08, {QT_TRANSLATE_NOOP("StandardMessages", "The project file contains double scans or names."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), "Project file has been repaired."}},
    {251, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The cluster can not be fixed, because the scans are not in a common group.")}},
    {252, MessageKind::Information, "Information", false, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file is locked by an other instance of %1.<br>Please close the project on the other machine first.")}},
    {253, MessageKind::Warning, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Activating this function will delete the processed files when the element is deleted.")}},
    {254, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The Registration was changed by another application.<br>All views will be recomputed.")}},
    {256, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 256, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The scan data are imported successfully.<br>The standard views have been added to the Job List and will be computed.")}},
    {300, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Operation cannot be completed because of inappropriate resolution and tile size values. The tile size will be set automatically.")}},
    {301, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The chosen KVO file is used already!")}},
    {302, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project could not be renamed. Maybe one of the folder is blocked or the new project name already exists.")}},
    {303, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Sections cannot be added to Job List because parallel offset is '0'. Increase parallel offset.")}},
    {304, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Operation cannot be completed because the clipping planes are not set correctly.<br>Increase or decrease the clipping planes and make sure that the upper clipping plane is higher than the lower clipping plane.")}},
    {305, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This file cannot be added to the Job List because it already exists in the Job List.<br>Change the file name or remove the existing job in the Job List.")}},
    {306, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "No Scans selected.")}},
    {307, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "A section can be defined in the top view only.")}},
    {308, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "A layout can be defined in the front and left view only.")}},
    {309, MessageKind::Progress, "Import processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the data is being imported.")}},
    {310, MessageKind::Progress, "Remove", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the data are removed.")}},
    {311, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 16, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Define a section by setting the start- and end points.\nClick the small arrow on the right to open the Attributes.")}},
    {312, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file does not contain at least 3 points for a valid polygon or the polygon is not simple.")}},
    {313, MessageKind::Progress, "Open scan project", false, MessageFill::None, MessageTail::None, true, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the scan project is being opened.")}},
    {315, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot delete the HTML file because it is currently in use, or you have not the right to delete the file.<br>Make sure that the HTML file is not in use and that you have the necessary permissions to delete it.")}},
    {316, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot delete the HTML folder because it is currently in use, or you have not the right to delete the folder.<br>Make sure that the HTML folder is not in use and that you have the necessary permissions to delete it.")}},
    {318, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please note that the LOG file will be converted to the new KVO file format.")}},
    {319, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The LOG file cannot be converted to the new KVO file format because of an unknown error.")}},
    {320, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This item cannot be deleted.")}},
    {321, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 cannot merge the images because the resulting image is too small.")}},
    {322, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "File cannot be opened because the thumbnail image cannot be found.<br>Create the layout/section again, and try again.")}},
    {323, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This typ of image format is not supported yet.")}},
    {324, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The chosen KVO file does not contain any elevation map layers.<br>Activate the elevation map computation in the preferences and recompute the layout.")}},
    {325, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "New volume definition can be made in top views only.")}},
    {326, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Warning. The scan area diameter is larger than 1000m. Maybe, there are some unregistered scans.")}},
    {327, MessageKind::Progress, "Mesh processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the mesh is being created.")}},
    {328, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This tool can not be used in this view."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "Please selected another tool.")}},
    {329, MessageKind::Progress, "Volume processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while volumes are being computed.")}},
    {330, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "A volume definition could not be computed, because the area is out of the elevation map bound.<br>Please adjust the area in the top view.")}},
    {332, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There are no height points to be export available.")}},
    {333, MessageKind::Progress, "Feature detection", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the features are being detected.")}},
    {334, MessageKind::Progress, "Scan processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while scan is being opened.")}},
    {335, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project has been saved successfully.")}},
    {336, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The project could not be saved!")}},
    {337, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "No valid feature constellation for this scan found. Please specify more features or import more geodetic points!")}},
    {338, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Sphere fit was not successful!")}},
    {339, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There are not enough geodetic points!")}},
    {340, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There are not enough features in the scan!")}},
    {341, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The chosen definition is out of bounds!")}},
    {342, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The chosen definition is out of bounds!")}},
    {343, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is no information about the height at this point location!")}},
    {344, MessageKind::Progress, "PDF writing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the PDF is being created.")}},
    {345, MessageKind::Information, "Information", false, MessageFill::ArgNumber, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "%1 points successfully imported!")}},
    {346, MessageKind::Critical, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file does not contain any points or a parse error occurred!")}},
    {347, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The PDF file could nor be written.<br>Please close the PDF in all other applications first.")}},
    {348, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This feature is not supported yet!")}},
    {349, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This tool can be used in the top view only.")}},
    {350, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The automatic vectorization can be performed on layout and section without intensity and color only!")}},
    {351, MessageKind::Information, "Error", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The sheet is not available.")}},
    {352, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There are uninitialized scans. The adjustment can not be performed.<br>You can deactivate the scans, perform an assignment to geodetic points or connect the scans manually.")}},
    {353, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is no 3d information at the choosen position available!")}},
    {354, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The tool can be used in the standard views only!")}},
    {355, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The intersection point is outside a valid range!")}},
    {356, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The lines are already intersected!")}},
    {357, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The automatic vectorization is designed for sections with sharp contours only. It is not advisable to perform auto vectorization on the standardviews!")}},
    {358, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This element can not be duplicated!")}},
    {359, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This element can not be removed!")}},
    {360, MessageKind::Warning, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The metric in a spacewarp projection is not euclidean.<br>All metric values (e.g. angles, distances, coordinates) are invalid.")}},
    {361, MessageKind::Progress, "Constellation detection", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the constellations are being searched.")}},
    {362, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The vector group was already processed for this view."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "Please edit the vector group first to continue.")}},
    {363, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Find spheres in a section is supported for unordered point clouds only. For ordered point clouds from a terrestrial laserscanner please use the panorama views instead.")}},
    {364, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please select a vectorizer line to use this tool.")}},
    {365, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "This element can not be renamed!")}},
    {366, MessageKind::Progress, "Profile", false, MessageFill::None, MessageTail::None, true, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the profiles are being processed.")}},
    {367, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The corresponding point must be in a different view.")}},
    {368, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is no valid constellation. Please increase the maximum difference and try again.")}},
    {369, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Features can not be searched in virtual scans.")}},
    {370, MessageKind::Critical, "Error", true, MessageFill::ArgText, MessageTail::SupportMail, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "An internal logical violation occured."), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), QT_TRANSLATE_NOOP("StandardMessages", "%1"), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), QT_TRANSLATE_NOOP("StandardMessages", "Please contact:"), QT_TRANSLATE_NOOP("StandardMessages", "<br>")}},
    {371, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Adjustment can not be performed.<br>Make sure, that each scan is connected to at least 3 points, targets or spheres to an other scan and no independent groups exist.<br><br>Add additional features or enable weak configurations and try again.")}},
    {372, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The number of geodetic points is below 3. The adjustment therefore neglect them and use the first scan as the origin scan.")}},
    {373, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The adjustment does not converged. The adjustment should converge in at least 5 iterations. Maybe, there are still wrong correspondences. Please perform the constellation search again using no incremental constellation search, check the residuals and try again.")}},
    {374, MessageKind::Information, "Information", true, MessageFill::ArgText, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The element %1 is out of the area. This can happen because of data inconsistency.\nThe element has been removed.")}},
    {375, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please create or open a project first!")}},
    {376, MessageKind::Progress, "Search Constellation", false, MessageFill::None, MessageTail::None, true, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the constellations are being searched.")}},
    {377, MessageKind::Progress, "Update Registration", false, MessageFill::None, MessageTail::None, true, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the registration is updated.")}},
    {378, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "No origin scan or at least 3 geodetic points detected.<br>The first scan has been set to origin scan automatically.")}},
    {379, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The adjustment does not converged. The adjustment should converge in at least 5 iterations. Maybe, there are still wrong correspondences. Please compute the registration in FARO scene again using \"Find correspondences in scan positions\" and try again.<br>Otherwise please activate \"Stabilze Adjustemnt\".")}},
    {380, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The scan can not be renamed.")}},
    {381, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Multiview for 3D points has been deactivated to support Dravel interface correctly!")}},
    {382, MessageKind::Warning, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The point number already exists.")}},
    {383, MessageKind::Progress, "Create processing", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please wait while the panorama is being processed.")}},
    {384, MessageKind::Information, "Information", true, MessageFill::ArgText, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Maximum of %1 points reached!<br>"), QT_TRANSLATE_NOOP("StandardMessages", "More points will not be imported.")}},
    {385, MessageKind::Information, "Information", true, MessageFill::ArgText, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Parser was not able to read line %1!<br>"), QT_TRANSLATE_NOOP("StandardMessages", "This and other not parsable lines will be skipped.")}},
    {386, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Please don't choose the same coordinate axis twice.")}},
    {387, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "There is one missing axis (X / Y / Z)."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "All three needs to be set.")}},
    {388, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Some scans has to be preprocessed for 3D visualization."), QT_TRANSLATE_NOOP("StandardMessages", "<br>"), QT_TRANSLATE_NOOP("StandardMessages", "Please start the LOD job in the job list.")}},
    {389, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "At least 5 points are necessary to estimate an ellipse.")}},
    {390, MessageKind::Information, "Information", true, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The import file does not match the specifications or images has not been found.")}},
    {391, MessageKind::Information, "Information", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "These jobs are not computed in this edition, so they made no results:")}},
    {392, MessageKind::Critical, "Error", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The annotations could not be written to these layout files, so the project stays open and nothing is lost. Make room on the disk or check the files' permissions, then close the view or the project again, which writes them:")}},
    {393, MessageKind::Critical, "Error", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "These layout files cannot be shown: their tiles have no pixels, because the resolution or the tile width they give is 0 or less. Render the layouts again:")}},
    {394, MessageKind::Critical, "Error", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The scan converter did not compute these layouts, for the reason given with each:")}},
    {395, MessageKind::Critical, "Error", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "These jobs failed because a program computing them ended abnormally, as given with each. Run them again; should it happen again, send the debug log to support:")}},
    {396, MessageKind::Critical, "Error", true, MessageFill::OptionalPath, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The file could not be written because the disk is full; it keeps what it held. Make room on the disk and try again.")}},
    {397, MessageKind::Information, "Information", true, MessageFill::NameList, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "When this project was last closed, or the program last ended, these of its jobs had not run to their end, so their results are missing or incomplete. They have been added to the Job List and run again now:")}},
    {512, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 512, 0x2a, {QT_TRANSLATE_NOOP("StandardMessages", "The point file must have the following structure:"), "\n\n", QT_TRANSLATE_NOOP("StandardMessages", "Point file"), " XYZ (*.xyz)\n\nx1 y1 z1\nx2 y2 z2\n.. .. ..\n\n", QT_TRANSLATE_NOOP("StandardMessages", "Coordinate file"), " (*.cor)\n\np1 x1 y1 z1\np2 x2 y2 z2\n.. .. ..\n"}},
    {705, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The selected scan files to import must be of the same type<br>Please import the unimported scans first.")}},
    {706, MessageKind::Information, "Information", false, MessageFill::None, MessageTail::None, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "The selected Project and the current project have the same name.<br> Please change one Project name to continue.")}},
    {1024, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 1024, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "All scans are prepared for the final registration.<br>Check the residuals and start the registration job again.")}}, // message 1024, wait-flag bit 1024
    {2048, MessageKind::Note, "Information", false, MessageFill::None, MessageTail::None, false, 2048, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "All scans are registered.<br>Check the residuals and start the registration job to write the protocol and finalize the registration.")}},
    {4096, MessageKind::Question, "Information", false, MessageFill::None, MessageTail::None, false, 4096, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "Do you really want to delete this element(s)?<br>This can't be undone.")}},
    {8192, MessageKind::Question, "Information", false, MessageFill::None, MessageTail::None, false, 8192, 0x08, {QT_TRANSLATE_NOOP("StandardMessages", "The scan data you try to import is located on a network drive."), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), QT_TRANSLATE_NOOP("StandardMessages", "We propose to copy the data to a local drive before importing to prevent unexpected terminations due to network latency."), " ", QT_TRANSLATE_NOOP("StandardMessages", "As a benefit the import will be speed up dramatically."), QT_TRANSLATE_NOOP("StandardMessages", "<br><br>"), QT_TRANSLATE_NOOP("StandardMessages", "Do you want to continue anyway?")}},
    {16384, MessageKind::FirstStart, nullptr, false, MessageFill::None, MessageTail::None, false, 16384, 0x00, {}},
    {0, MessageKind::Critical, "Error", true, MessageFill::AppName, MessageTail::SupportMail, false, 0, 0x00, {QT_TRANSLATE_NOOP("StandardMessages", "An unknown error has occurred.<br>Restart %1 and try again.<br>If this error persists, contact us at: ")}},
};

// Counts the rows that row() searches: the whole table less the default row at its end. It follows
// the table's size by itself, so a new message only needs its row at the right place by code. A
// row put after the default one would become the default itself, and the code 0 left behind 16384
// would break the ascending order that the binary search depends on.
constexpr int kRowCount = static_cast<int>(std::size(kMessageRows)) - 1;
// Handed out for codes the table does not list, so its text must do without arguments from the
// caller: it takes just the application name and the support address.
const MessageRow &kDefaultRow = kMessageRows[kRowCount];

// Looks a text up in the context StandardMessages, which must be the context named in the table's
// QT_TRANSLATE_NOOP marks. Those marks leave the literal as it is and only make it known to the
// translation tools, so the lookup has to happen here at run time. The English text is the key:
// rewording a part in the table cuts it off from its translations, and translate() then gives back
// the English text.
QString translated(const char *text)
{
    return QCoreApplication::translate("StandardMessages", text);
}

// Prepares a value for insertion into a body. In a rich body, an ampersand or angle bracket in a
// path could be read as markup, so such characters become entities. In a plain body the same
// entities would be shown letter by letter, so the text goes in unchanged. The flag therefore has
// to come from isRichText() for the very row whose body is being built.
QString escapedIf(bool rich, const QString &text)
{
    return rich ? text.toHtmlEscaped() : text;
}

// Gives argument 0 as text. An empty argument list gives an empty string, because first() must not
// be called on an empty vector. A number becomes its digits, which is how a limit of 1000 gets
// into the text of code 384, and a value with no text form also ends up empty.
QString firstText(const QVector<QVariant> &args)
{
    return args.isEmpty() ? QString() : args.first().toString();
}

// "<br>" and the name per element of argument 0; a path gives its file
// name (paths from other systems may use backslashes).
QString listLines(const QVector<QVariant> &args, bool fileNames)
{
    QString lines;
    if (args.isEmpty()) {
        return lines;
    }
    // Argument 0 is read as a list of strings. QVariant also turns a single string into a list of
    // one, so a caller with just one name may pass it directly; a value that converts to neither
    // gives no lines. Order and duplicates are kept.
    for (const QString &entry : args.first().toStringList()) {
        QString shown = entry;
        // Entries of a NameList stay whole, since they may hold more than a name: the texts of
        // codes 394 and 395 announce an explanation with each entry, and taking the file name
        // would drop everything before the last slash. For file names the separators are turned
        // first, because QFileInfo would leave a backslash path undivided on a system that
        // separates with slashes.
        if (fileNames) {
            shown = QFileInfo(qvplatform::foreignSeparatorsTurned(entry)).fileName();
        }
        // Entries are escaped whatever the row is, because the break tags make the result HTML in
        // any case. A row that uses a list must therefore count as rich, through its link flag or
        // a tag in its own parts. For /p/a.e57 and /p/b.e57 as files the result is a break, a.e57,
        // a break, b.e57: the break leads each entry, so none trails after the last.
        lines += QStringLiteral("<br>") + shown.toHtmlEscaped();
    }
    return lines;
}

// Builds one HTML anchor. Address and visible text are separate, so the target can be fully
// encoded while the reader sees a shorter form, such as just the host. Both are escaped here, so
// callers must pass raw text; text escaped beforehand would show its entities. The result belongs
// in a rich body.
QString hyperlink(const QUrl &url, const QString &text)
{
    // Both values go in through one arg() call, which fills the two places in a single pass. With
    // chained calls, an encoded character in the address such as %2F would be taken for the second
    // place and swallow the text. Escaping follows the encoding because the query may join its
    // items with an ampersand, as in code=203&lang=de, and inside an attribute that has to be an
    // entity.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

// Finds the row of a code by binary search and answers an unknown code with the default row, so
// callers need no null check. Code 203 gives its own row, while 243, which lies in a gap of the
// table, and 20000, beyond its end, give the default. The caller can tell the two cases apart with
// contains() or by the code in the row. The reference points into the constant table and stays
// valid for the rest of the run.
const MessageRow &MessageCatalogue::row(int code)
{
    const MessageRow *begin = kMessageRows;
    const MessageRow *end = kMessageRows + kRowCount;
    const MessageRow *found =
        std::lower_bound(begin, end, code, [](const MessageRow &r, int c) { return r.code < c; });
    // The end test rules out codes above 16384, for which found points at the default row and not
    // at a searched one. The comparison rejects a near miss: 243 lands on row 245, and a negative
    // code on row 1. Code 0 is excluded by name as well, so it means the default even if the
    // searched part had such a row. Both branches name existing rows, so the reference returned is
    // not one to a temporary copy.
    return (found != end && found->code == code && code != 0) ? *found : kDefaultRow;
}

// Asks row() and compares the code that comes back. An unlisted code such as 243 gets the default
// row, whose code is 0, so the comparison fails.
bool MessageCatalogue::contains(int code)
{
    // For code 0 the default row does match, so the second condition is what keeps the fallback
    // from passing for a listed message.
    return row(code).code == code && code != 0;
}

// Gives the codes in table order, so ascending. The loop's bound leaves out the default row, which
// makes the list agree with contains(): what stands in it is accepted there. Code 16384 is
// included although its row has no parts, so not each code here leads to a text from
// composeBody().
QVector<int> MessageCatalogue::codes()
{
    QVector<int> out;
    out.reserve(kRowCount);
    for (int i = 0; i < kRowCount; ++i) {
        out << kMessageRows[i].code;
    }
    return out;
}

// Decides whether a row's body is HTML: either the link flag is set, or Qt's heuristic takes one
// of the parts for rich text. Code 201 has neither, so the application name goes in unescaped;
// code 252 has a break tag, so the same name is escaped there. Arguments and tail are not looked
// at, so a row whose fill or tail brings in tags has to qualify through its own flag or parts.
bool MessageCatalogue::isRichText(const MessageRow &r)
{
    // An anchor is HTML, so a row that goes with a link is rich even when its own text has no tag.
    if (r.link) {
        return true;
    }
    for (const char *part : r.parts) {
        // The null test is needed because a row may leave entries of the array unused. The English
        // source is judged and not the translation, so the answer is the same in each language,
        // and a translation must not bring tags into a row that has none. One part with a tag is
        // enough, as the parts end up in a single string.
        if (part && Qt::mightBeRichText(QString::fromLatin1(part))) {
            return true;
        }
    }
    return false;
}

// Works in three stages: the parts are translated one by one, the fill puts values into or between
// them, and the tail comes last. Code 223 shows the path: its two parts are joined, the
// application name takes the place of %1, and the download links follow. Missing arguments do not
// fail; they leave an empty place, a 0 or no list, depending on the fill. The row of code 16384
// has no parts, fill or tail and gives an empty string.
QString MessageCatalogue::composeBody(const MessageRow &r, const QVector<QVariant> &args)
{
    const bool rich = isRichText(r);
    QStringList parts;
    // Stops at the first null entry, so a row's parts must be given without a gap: what stood
    // after a null would not be shown. The size test covers a row that fills the array to its end,
    // and it comes first so that nothing past the end is read.
    for (int i = 0; i < static_cast<int>(std::size(r.parts)) && r.parts[i]; ++i) {
        // Bit i of plainParts marks part i as text to take as it stands, without a lookup. Code
        // 512 has 0x2a, binary 101010, so parts 1, 3 and 5 stay as written while 0, 2 and 4 are
        // translated. Code 225 has 0x08, which exempts part 3 alone. Adding or removing a part
        // shifts the later ones, so the row's mask has to be adjusted along with it.
        parts << ((r.plainParts & (1u << i)) ? QString::fromLatin1(r.parts[i]) : translated(r.parts[i]));
    }

    QString text;
    // There is no default branch: a fill added to the enum without a case here would leave the
    // body empty but for its tail.
    switch (r.fill) {
    case MessageFill::None:
        text = parts.join(QString());
        break;
    case MessageFill::AppName:
        // arg() replaces the lowest-numbered marker at each place where it occurs, so one call
        // fills both %1 of code 215. The parts are joined first, which lets the marker stand in
        // whichever part needs it. A translation must keep the marker, or the name is missing and
        // Qt logs a warning.
        text = parts.join(QString()).arg(escapedIf(rich, QCoreApplication::applicationName()));
        break;
    // Puts argument 0 into the text as a string. In code 370 the marker is a part of its own
    // between two pairs of breaks, so the body reads: general sentence, blank line, detail, blank
    // line, contact line, and then the support address from the tail. That row is rich, so angle
    // brackets in the detail are shown as written.
    case MessageFill::ArgText:
        // Callers are to pass argument 0; without it the place stays empty.
        text = parts.join(QString()).arg(escapedIf(rich, firstText(args)));
        break;
    case MessageFill::ArgNumber:
        // The value goes in as a whole number: with 250 as argument, code 345 reports 250 points.
        // A missing argument gives 0, and so does one that does not convert, because toLongLong()
        // returns 0 on failure. Digits need no escaping.
        text = parts.join(QString()).arg(args.isEmpty() ? 0 : args.first().toLongLong());
        break;
    case MessageFill::FileList:
    case MessageFill::NameList: {
        const QString lines = listLines(args, r.fill == MessageFill::FileList);
        // A row with three or more parts has text to follow the list. Code 225 has four: a
        // sentence, two breaks, two breaks, a closing sentence. The lines go in at index 2, so for
        // the entries a and b the body reads sentence, gap, a, b, gap, closing sentence. Such a
        // row must keep exactly two parts ahead of the list. Without entries an empty string is
        // inserted, and the sentences stay with their breaks between them.
        if (parts.size() > 2) {
            // The lines stand between the fixed parts: after the second.
            parts.insert(2, lines);
            text = parts.join(QString());
        } else {
            text = parts.join(QString());
            // With one or two parts the list goes to the end. Its lines start with a break of
            // their own, so the extra one makes a blank line: for code 216 with one file the body
            // is the sentence, two breaks, then the name. Without entries nothing is added, which
            // keeps the body from ending in an empty line.
            if (!lines.isEmpty()) {
                text += QStringLiteral("<br>") + lines;
            }
        }
        break;
    }
    case MessageFill::OptionalPath: {
        text = parts.join(QString());
        const QString path = firstText(args);
        // The texts of codes 219 and 396 are complete without a path, so a missing one adds no
        // blank line either. The breaks are added after isRichText() has judged the row, and
        // neither row has a tag in its own text, so a row with this fill depends on its link flag
        // to be treated as HTML.
        if (!path.isEmpty()) {
            text += QStringLiteral("<br><br>") + escapedIf(rich, path);
        }
        break;
    }
    }

    // The tail goes on once the fill is done, so a percent sign with digits in an address is out
    // of reach of arg(). The last part of such a row has to lead into the address: code 1 ends in
    // a colon and a space, code 223 in a break.
    switch (r.tail) {
    case MessageTail::None:
        break;
    case MessageTail::SupportMail:
        text += escapedIf(rich, QuarvindApplication::currentSupportMail());
        break;
    case MessageTail::DownloadBlock:
        // Goes in unescaped, as it brings anchors of its own. Codes 115 and 223, which use it,
        // have a break tag in their texts and so count as rich.
        text += downloadBlock();
        break;
    }
    return text;
}

// Builds the address that explains a code, with the code and the language as query items: for 203
// and de the query reads code=203&lang=de. The code is not checked against the table, so an
// unlisted number gives an address too. The result is encoded text, which errorCodeLink() parses
// again.
QString MessageCatalogue::errorCodeUrl(int code, const QString &language)
{
    // resolved() takes the page name as relative to the base, so whatever follows the last slash
    // of the base's path is replaced, along with its query. A base path of /help/ gives
    // /help/errorcodes.php, while /help gives /errorcodes.php: the link base has to end in a slash
    // if its last folder is to count.
    QUrl url = QUrl(QuarvindApplication::currentLinkBase()).resolved(QUrl(QStringLiteral("errorcodes.php")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), QString::number(code));
    query.addQueryItem(QStringLiteral("lang"), language);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Gives the clickable line that names a code. The two breaks at its end let a body follow directly
// with a blank line between. The result is HTML, so a caller that puts it ahead of a body needs
// that body to be rich.
QString MessageCatalogue::errorCodeLink(int code, const QString &language)
{
    // arg() belongs to the short literal alone, because the member call binds tighter than the
    // plus sign; a percent sign in the translated label is not touched. Label and literal each
    // bring a space, which HTML shows as one, so the English link for code 203 reads Code: 203.
    const QString text = translated("Code: ") + QStringLiteral(" %1").arg(code);
    // Strict mode fits because the address is encoded already: the text is taken as it is or gives
    // an invalid address, without the corrections that the tolerant mode makes to typed input.
    return hyperlink(QUrl(errorCodeUrl(code, language), QUrl::StrictMode), text) + QStringLiteral("<br><br>");
}

// Gives the tail with the download address behind its 64bit label and, after a gap, the web site.
// It starts with a break, so the sentence before it does not run into the label. Both addresses
// are asked for at each call.
QString MessageCatalogue::downloadBlock()
{
    const QUrl download(QuarvindApplication::currentDownloadUrl());
    const QUrl site(QuarvindApplication::currentWebSite());
    // The download link shows its whole address, in the readable form that toString() gives by
    // default, while the site shows only its host. host() is empty for an address without the
    // double slash ahead of the name, since QUrl then reads the name as part of a path; the link
    // would have no visible text. The three breaks in a row leave two blank lines between the
    // links.
    return QStringLiteral("<br>64bit: ") + hyperlink(download, download.toString()) + QStringLiteral("<br>")
           + QStringLiteral("<br><br>") + hyperlink(site, site.host());
}

// Gives the language from the setting Language, in a form that suits the language argument of
// errorCodeUrl(). A fixed choice is passed on as stored, whereas detect names no language and is
// replaced by that of the system. The setting is read at each call and not kept here.
QString MessageCatalogue::linkLanguage()
{
    QString language = ConfigFileHandler::getInstance()->getQString(QStringLiteral("Language"), QString());
    // The comparison minds upper and lower case. A value other than detect, even an empty one,
    // goes out as it stands.
    if (language == QLatin1String("detect")) {
        language = qvdefs::getSystemLanguage();
    }
    return language;
}
