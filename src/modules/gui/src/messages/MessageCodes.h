#pragma once

// Codes of the numbered messages that StandardMessages shows, named once for
// every view that shows them.

constexpr int kMessageScansUnreadable = 203;
constexpr int kMessageBusy = 204;
constexpr int kMessageNotAscii = 205;
constexpr int kMessageNameNotAscii = 207;
constexpr int kMessageLsprojUnreadable = 208;
constexpr int kMessageFwsUnreadable = 209;
constexpr int kMessageStandardViewsMissing = 210;
constexpr int kMessageImportFailed = 211;
constexpr int kMessageUnknownFormat = 212;
constexpr int kMessageProjectUnreadable = 214;
constexpr int kMessageNewer = 215;
// The project file names scan files that are invalid or missing.
constexpr int kMessageProjectScansMissing = 216;
constexpr int kMessageNotCreated = 217;
constexpr int kMessageLayoutForeign = 218;
constexpr int kMessageNotWritten = 219;
constexpr int kMessageCannotDownload = 223;
// Some of the chosen scan files could not be imported.
constexpr int kMessageScansNotImported = 225;
constexpr int kMessageClosing = 228;
constexpr int kMessageBadProxy = 231;
constexpr int kMessageCopying = 232;
constexpr int kMessagePdfViewer = 233;
constexpr int kMessageSaving = 237;
constexpr int kMessageNameExists = 238;
constexpr int kMessageIntoItself = 242;
constexpr int kMessageDoubleScans = 248;
constexpr int kMessageExternRegistration = 254;
constexpr int kMessageLayoutOpen = 301;
constexpr int kMessageNoScans = 306;
constexpr int kMessageNoPolygon = 312;
constexpr int kMessageOpening = 313;
constexpr int kMessageNotSupported = 323;
constexpr int kMessageWideArea = 326;
constexpr int kMessageSphereFitFailed = 338;
constexpr int kMessageVirtualScan = 369;
constexpr int kMessageLogicViolation = 370;
constexpr int kMessageNoProject = 375;
constexpr int kMessageRenameRefused = 380;
constexpr int kMessageDravel = 381;
// The jobs of a queue run for which nothing is computed in this edition.
constexpr int kMessageNotComputed = 391;
// The layout files whose annotations could not be written.
constexpr int kMessageLayoutsNotSaved = 392;
// A layout file whose tiles have no pixels (a resolution or tile width of
// 0 or less), so that its window would stay empty.
constexpr int kMessageLayoutWithoutPixels = 393;
// The layout jobs the scan converter refused or failed, each with the
// converter's reason.
constexpr int kMessageLayoutRefused = 394;
// The jobs that failed because a program computing them (the scan
// converter, the CAD converter) ended by a signal, or with a code and no
// reason, each with how it ended.
constexpr int kMessageEndedAbnormally = 395;
// A file that could not be written because its disk is full (the file
// keeps what it held).
constexpr int kMessageDiskFull = 396;
// The project's last close, or the program's last end, came before these
// jobs of the project had run to their end; the opening runs them again.
constexpr int kMessageJobsRunAgain = 397;
constexpr int kMessageOtherType = 705;
constexpr int kMessageNetworkDrive = 8192;
constexpr int kMessageFirstStart = 16384;

// What StandardMessages::finalize returns when the user answers a question
// message with yes.
constexpr int kAnswerYes = 0x4000;
