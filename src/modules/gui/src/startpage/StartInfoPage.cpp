/*
 * Builds the start page's widgets in code, fills the list with one card per readable recent
 * project and adds a web panel once a background check reports the service as reachable. Project
 * files and previews are read by parallel jobs into plain entries; the widgets are made from those
 * entries afterwards, back in the calling thread. cardPaths_ runs parallel to the rows of the
 * list, which is how a double click finds its project file. contentShown_ and webViewSetUp_
 * together decide whether the web view is visible, whichever of showContent and the check's answer
 * comes first.
 */
#include "startpage/StartInfoPage.h"

#include "widgets/FormBuilders.h"

#include "NetworkChecker.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "files/ZipArchive.h"
#include "layout/KvoFileHandler.h"
#include "MainWindowServices.h"
#include "startpage/WebPanelLibrary.h"
#include "parallel/ParallelRun.h"
#include "startpage/RecentProjectWidget.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

const char *const kHeadingStyle = "QLabel {color : #f1f1f1; background-color: transparent;}";
const char *const kLineStyle = "color: #F1F1F1; background-color: #F1F1F1;";
// A complete attribute, put inside the anchor tag. A link takes its colour from the palette and
// not from the label's style sheet, so it has to be set in the markup.
const char *const kLinkStyle = "style=\"color: #1B97F5;\"";
constexpr int kPreviewSide = 100;
// A thumbnail larger than this is not decoded: a crafted layout could name
// a huge image.
constexpr qint64 kMaxThumbnailPixels = qint64(64) * 1024 * 1024;

// Links open through the desktop's handler for their scheme, so tel: and mailto: need no slot
// here. Setting the interaction flags replaces the label's default ones, so link access has to be
// named beside text selection or the links would stop reacting.
QLabel *contactLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setTextFormat(Qt::RichText);
    return label;
}

QLabel *iconLabel(QWidget *parent, const char *name, const QString &resource)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(resource));
    return label;
}

QFrame *styledLine(QWidget *parent, const char *name)
{
    QFrame *frame = sunkenLine(parent, name);
    frame->setStyleSheet(QString::fromLatin1(kLineStyle));
    return frame;
}

QFont headingFont()
{
    QFont font;
    font.setPointSize(12);
    font.setBold(true);
    font.setWeight(75);
    return font;
}

// Base64 as the link service decodes it: "+" and "/" percent-encoded, so no
// server reads them as a blank or a path.
QString encodedItem(const QString &value)
{
    // The "=" padding is encoded too: "a+b=" becomes "a%2Bb%3D". The result is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(qvdefs::toBase64(value)));
}

} // namespace

StartInfoPage::StartInfoPage(QWidget *parent) : QWidget(parent)
{
    // Has to come first: the steps below use ui pointers that are null until the form is built.
    buildForm();
    ui.l_lastPrj->setStyleSheet(QString::fromLatin1(kHeadingStyle));
    ui.l_getInTouch->setStyleSheet(QString::fromLatin1(kHeadingStyle));
    // Rows must stay in insertion order, because cardPaths_ is indexed by row.
    ui.lw_lastProjects->setSortingEnabled(false);
    ui.lw_lastProjects->setStyleSheet(QStringLiteral(
        "QListWidget { background-color: transparent;}QListWidget::item:hover{ background-color: #1B97F5;}"));

    loadRecentQVPList();

    // The values are the maker's, but they are escaped so no setting can
    // add markup to the page.
    const QuarvindApplication *app = QuarvindApplication::application();
    // The phone number is a member of the application object, hence the null check; without the
    // object the link is simply empty.
    const QString phone = (app ? app->supportPhone : QString()).toHtmlEscaped();
    const QString mail = QuarvindApplication::currentSupportMail().toHtmlEscaped();
    const QString web = QuarvindApplication::currentWebSite().toHtmlEscaped();
    const QString style = QString::fromLatin1(kLinkStyle);
    // Quoted addresses: a phone number with blanks stays one link.
    ui.l_phone->setText(QStringLiteral("<a href=\"tel:%1\" %2>%1</a>").arg(phone, style));
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the address itself
    // is not taken for a marker.
    ui.l_email->setText(QStringLiteral("<a href=\"mailto:%1\" %2>%1</a>").arg(mail, style));
    // Unlike the two links above, this one gets no scheme added, so the value has to bring its
    // own.
    ui.l_url->setText(QStringLiteral("<a href=\"%1\" %2>%1</a>").arg(web, style));

    setUpWebView();
    connect(ui.lw_lastProjects, &QListWidget::itemDoubleClicked, this, &StartInfoPage::onDoubleClicked);
}

// Each widget gets a parent that owns and deletes it, so the pointers in ui are plain references.
// A layout constructed with a widget installs itself on that widget, and the spacers belong to the
// layout they are added to.
void StartInfoPage::buildForm()
{
    setObjectName(QStringLiteral("StartInfoPageForm"));
    setWindowTitle(QStringLiteral("startInfoPage"));
    resize(875, 309);

    ui.horizontalLayout = new QHBoxLayout(this);
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->setContentsMargins(22, 22, 22, 22);

    ui.startPageLeftWindow = new QWidget(this);
    ui.startPageLeftWindow->setObjectName(QStringLiteral("startPageLeftWindow"));
    ui.startPageLeftWindow->setMinimumSize(700, 0);
    // Equal minimum and maximum widths fix the left panel at 700 pixels; 16777215 is Qt's largest
    // widget size, so the height stays unlimited.
    ui.startPageLeftWindow->setMaximumSize(700, 16777215);
    ui.startPageLeftWindow->setStyleSheet(QStringLiteral("background: #353535;"));
    ui.horizontalLayout->addWidget(ui.startPageLeftWindow);

    ui.verticalLayout = new QVBoxLayout(ui.startPageLeftWindow);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.verticalLayout->setContentsMargins(0, 0, 0, 0);

    ui.widget_3 = new QWidget(ui.startPageLeftWindow);
    ui.widget_3->setObjectName(QStringLiteral("widget_3"));
    ui.widget_3->setStyleSheet(QStringLiteral("background-color: #353535;"));
    ui.verticalLayout->addWidget(ui.widget_3);
    ui.verticalLayout_2 = new QVBoxLayout(ui.widget_3);
    ui.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui.verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    ui.l_lastPrj = new QLabel(tr("<b>Last Projects</b>"), ui.widget_3);
    ui.l_lastPrj->setObjectName(QStringLiteral("l_lastPrj"));
    ui.l_lastPrj->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui.l_lastPrj->setFont(headingFont());
    ui.verticalLayout_2->addWidget(ui.l_lastPrj);
    ui.l_line2 = styledLine(ui.widget_3, "l_line2");
    ui.verticalLayout_2->addWidget(ui.l_line2);
    ui.lw_lastProjects = new QListWidget(ui.widget_3);
    ui.lw_lastProjects->setObjectName(QStringLiteral("lw_lastProjects"));
    ui.lw_lastProjects->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    ui.lw_lastProjects->setFrameShape(QFrame::NoFrame);
    ui.lw_lastProjects->setFrameShadow(QFrame::Plain);
    ui.lw_lastProjects->setLineWidth(0);
    ui.verticalLayout_2->addWidget(ui.lw_lastProjects);

    ui.verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    ui.widget_2 = new QWidget(ui.startPageLeftWindow);
    ui.widget_2->setObjectName(QStringLiteral("widget_2"));
    ui.widget_2->setStyleSheet(QStringLiteral("background-color: #353535;"));
    ui.verticalLayout->addWidget(ui.widget_2);
    ui.gridLayout = new QGridLayout(ui.widget_2);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui.gridLayout->setContentsMargins(0, 0, 0, 0);
    ui.l_line1 = styledLine(ui.widget_2, "l_line1");
    ui.gridLayout->addWidget(ui.l_line1, 0, 0, 1, 3);
    ui.l_getInTouch = new QLabel(tr("<b>Get in touch</b>"), ui.widget_2);
    ui.l_getInTouch->setObjectName(QStringLiteral("l_getInTouch"));
    ui.l_getInTouch->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui.l_getInTouch->setFont(headingFont());
    ui.gridLayout->addWidget(ui.l_getInTouch, 1, 0, 1, 2);
    ui.l_phoneIcon =
        iconLabel(ui.widget_2, "l_phoneIcon", QStringLiteral(":/img/StyleQuarvindDark/Normal/phone.svg"));
    // The contact rows start at 4; grid rows 2 and 3 hold nothing.
    ui.gridLayout->addWidget(ui.l_phoneIcon, 4, 0);
    ui.l_phone = contactLabel(ui.widget_2, "l_phone");
    ui.gridLayout->addWidget(ui.l_phone, 4, 1);
    // Takes the surplus width in column 2, which keeps the icons and addresses together at the
    // left.
    ui.gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 2);
    ui.l_emailIcon = iconLabel(ui.widget_2, "l_emailIcon", QStringLiteral(":/img/StyleQuarvindDark/Normal/mail.svg"));
    ui.gridLayout->addWidget(ui.l_emailIcon, 5, 0);
    ui.l_email = contactLabel(ui.widget_2, "l_email");
    ui.gridLayout->addWidget(ui.l_email, 5, 1);
    ui.l_urlIcon = iconLabel(ui.widget_2, "l_urlIcon", QStringLiteral(":/img/StyleQuarvindDark/Normal/url.svg"));
    ui.gridLayout->addWidget(ui.l_urlIcon, 6, 0);
    ui.l_url = contactLabel(ui.widget_2, "l_url");
    ui.gridLayout->addWidget(ui.l_url, 6, 1);

    ui.startPageRightWindow = new QWidget(this);
    ui.startPageRightWindow->setObjectName(QStringLiteral("startPageRightWindow"));
    ui.startPageRightWindow->setStyleSheet(QStringLiteral("background: #353535;"));
    ui.horizontalLayout->addWidget(ui.startPageRightWindow);
    ui.verticalLayout_3 = new QVBoxLayout(ui.startPageRightWindow);
    ui.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // The very wide size hint makes the right panel claim the room beside the fixed left one even
    // while it has no web view. createWebView later inserts the view in front of this spacer.
    ui.verticalLayout_3->addItem(new QSpacerItem(16777215, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

// Runs as a job of loadRecentQVPList, possibly on several threads at once, so it works on local
// handlers only and returns a QImage; a QPixmap belongs to the GUI thread.
StartInfoPage::RecentProjectEntry StartInfoPage::loadEntry(const QString &projectPath)
{
    RecentProjectEntry entry;
    QvpFileHandler project{QString()};
    if (!project.readQVPXMLFile(projectPath)) {
        // The path is still empty here, which tells loadRecentQVPList to make no card.
        return entry;
    }
    entry.name = project.getName();
    if (entry.name.isEmpty()) {
        entry.name = QCoreApplication::translate("StartInfoPage", "No project name available");
    }
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    QString thumbnail;
    // A missing layout, an unreadable one or one without a thumbnail only costs the preview; the
    // project still gets its card.
    if (project.getLayoutReferences(names, paths, standard, 0, true) && !paths.isEmpty()) {
        KvoFileHandler layout;
        if (layout.readKVOXMLFile(paths.first())) {
            thumbnail = layout.getThumbnail(true);
        }
    }
    entry.path = projectPath;
    if (!thumbnail.isEmpty()) {
        QImageReader reader(thumbnail);
        // The size is asked for before read() allocates the pixels. A format that cannot tell its
        // size gives an invalid one and so no preview.
        const QSize size = reader.size();
        // The limit equals 8192 x 8192 pixels. Without the cast to qint64, 65536 x 65536 would
        // overflow a 32-bit int and could slip under it.
        if (size.isValid() && qint64(size.width()) * size.height() <= kMaxThumbnailPixels) {
            entry.preview = cropPreview(reader.read());
        }
    }
    return entry;
}

QImage StartInfoPage::cropPreview(const QImage &image)
{
    if (image.isNull()) {
        return QImage();
    }
    // Worked example for 400 x 300: m = 300, s = 150, x = 200 - 75 = 125 and y = 150 - 75 = 75, so
    // the square covers columns 125 to 274 and rows 75 to 224.
    const int w = image.width();
    const int h = image.height();
    const int m = std::min(w, h);
    const int s = static_cast<int>(std::floor(m * 0.5));
    const int x = static_cast<int>((w / 2) - m * 0.25);
    const int y = static_cast<int>((h / 2) - m * 0.25);
    // A side of one pixel gives s = 0 and ends here. The other tests keep the rectangle inside the
    // image, since OpenCV throws on a region that leaves the matrix.
    if (s < 1 || x < 0 || y < 0 || x + s > w || y + s > h) {
        return QImage();
    }
    // OpenCV's nearest-neighbour resize (source pixel floor(d * s / 100)).
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The matrix borrows argb's pixels without copying them, so argb must outlive it and nothing
    // may write through it; the const_cast only satisfies the constructor. The row stride is
    // passed along because it is the image's own.
    const cv::Mat whole(argb.height(), argb.width(), CV_8UC4, const_cast<uchar *>(argb.constBits()),
                        static_cast<size_t>(argb.bytesPerLine()));
    cv::Mat scaled;
    // With s = 150, target column 99 takes source column floor(99 * 150 / 100) = 148. A square
    // smaller than 100 is enlarged the same way by repeating pixels.
    cv::resize(whole(cv::Rect(x, y, s, s)), scaled, cv::Size(kPreviewSide, kPreviewSide), 0, 0, cv::INTER_NEAREST);
    QImage out(kPreviewSide, kPreviewSide, QImage::Format_ARGB32);
    for (int row = 0; row < kPreviewSide; ++row) {
        // Copied row by row, so that the matrix and the image may each have their own stride; a
        // row is 100 * 4 = 400 bytes.
        memcpy(out.scanLine(row), scaled.ptr(row), static_cast<size_t>(kPreviewSide) * 4);
    }
    return out;
}

// The end is kept because it holds the file name. A path of 51 characters loses its first four and
// becomes 3 + 47 = 50 long, so no result exceeds 50.
QString StartInfoPage::shortPath(const QString &path)
{
    return path.size() <= 50 ? path : QStringLiteral("...") + path.right(47);
}

void StartInfoPage::loadRecentQVPList()
{
    TicTocHelper timer(QStringLiteral("StartInfoPage::loadRecentQVPList"));
    recentProjects = ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("RecentOpenedQVP"), {});

    // Each job reads its own path into its own entry, on threads of their
    // own: a thread the system refuses is left out and the others, at the
    // least this one, read its paths.
    const QStringList paths = recentProjects;
    // Sized before the jobs start and not resized while they run, so each job can write its own
    // element without a lock and the stored order survives whichever job finishes first.
    std::vector<RecentProjectEntry> entries(size_t(paths.size()));
    cv::forEachJob(paths.size(), [&](int i) { entries[size_t(i)] = loadEntry(paths.at(i)); });

    // The list and cardPaths_ are emptied and refilled together, otherwise a row would open the
    // wrong project.
    ui.lw_lastProjects->clear();
    cardPaths_.clear();
    for (const RecentProjectEntry &entry : entries) {
        if (entry.path.isEmpty()) {
            // Skipped in both lists at once: if the second of three projects is unreadable, row 1
            // and cardPaths_[1] both stand for the third.
            continue;
        }
        auto *item = new QListWidgetItem();
        auto *card = new RecentProjectWidget(ui.lw_lastProjects);
        card->ui.l_projectName->setText(entry.name);
        card->ui.l_filePath->setText(shortPath(entry.path));
        if (!entry.preview.isNull()) {
            card->ui.l_image->setPixmap(QPixmap::fromImage(entry.preview));
            // A tooltip detects rich text by itself, so a project name containing markup would
            // otherwise be rendered as such.
            card->ui.l_image->setToolTip(entry.name.toHtmlEscaped());
        }
        // An item does not take its height from its widget, so the hint is copied from the card
        // once its texts and picture are set.
        item->setSizeHint(card->sizeHint());
        ui.lw_lastProjects->addItem(item);
        // Only works for an item that is already in the list, hence after addItem; the list then
        // owns the card.
        ui.lw_lastProjects->setItemWidget(item, card);
        cardPaths_ << entry.path;
    }
}

void StartInfoPage::showContent(bool show)
{
    // Remembered for onServiceChecked, whose answer may arrive long after the page was hidden.
    contentShown_ = show;
    ui.startPageLeftWindow->setVisible(show);
    // The right window goes too: it is a native window (as a sibling of the
    // views' native windows), and left shown behind the views it covered
    // the window of the 3D view, all but a strip at its right edge.
    ui.startPageRightWindow->setVisible(show);
    if (ui.we_startPageWebEngineView) {
        ui.we_startPageWebEngineView->setVisible(show && webViewSetUp_);
    }
    if (show) {
        loadRecentQVPList();
    }
}

QUrl StartInfoPage::webPanelUrl()
{
    QUrl url(QuarvindApplication::currentLinkBase() + QStringLiteral("addForward.php"));
    // Given doubles, 'g' drops trailing zeros and keeps at most six significant digits: version
    // 2.50 with revision 3.0 reads "2.5 R3".
    const QString version = QStringLiteral("%1 R%2")
                                .arg(QString::number(QuarvindApplication::PROGRAM_VERSION, 'g'),
                                     QString::number(QuarvindApplication::PROGRAM_REVISION, 'g'));
    QUrlQuery query;
    // QUrlQuery leaves a literal "+" as it stands, so the values are encoded before they are
    // added.
    query.addQueryItem(QStringLiteral("lang"), encodedItem(qvdefs::getSystemLanguage()));
    // countryToString gives the English name, whatever the system's language.
    query.addQueryItem(QStringLiteral("country"), encodedItem(QLocale::countryToString(QLocale::system().country())));
    query.addQueryItem(QStringLiteral("os"), encodedItem(QOperatingSystemVersion::current().name()));
    query.addQueryItem(QStringLiteral("app"), encodedItem(QCoreApplication::applicationName()));
    query.addQueryItem(QStringLiteral("ver"), encodedItem(version));
    url.setQuery(query);
    return url;
}

void StartInfoPage::setUpWebView()
{
    TicTocHelper timer(QStringLiteral("StartInfoPage::setUpWebView"));
    // The settings editor's opt-out: no check and no request.
    if (!ConfigFileHandler::getInstance()->getBool(QStringLiteral("ShowAds"), true)) {
        return;
    }
    // The check runs in the background, so a slow or silent service never
    // holds up the window; without an answer from the service the panel
    // stays off and no web engine starts.
    const std::shared_ptr<NetworkChecker> checker = NetworkChecker::getInstance();
    // Connected once per page, however often this method runs; a second connection would deliver
    // each answer twice. The connection is made before the check starts, so no answer is missed.
    if (!checkConnected_) {
        checkConnected_ = true;
        connect(checker.get(), &NetworkChecker::checked, this, &StartInfoPage::onServiceChecked);
    }
    checker->checkInBackground();
}

void StartInfoPage::onServiceChecked(bool reachable)
{
    // Once the view exists later answers change nothing, so a service that drops out does not take
    // the panel away.
    if (webViewSetUp_) {
        return;
    }
    if (!reachable) {
        qDebug() << "StartInfoPage::setUpWebView: service not reachable, web panel left off";
        // No state is changed, so a later positive answer can still create the panel.
        return;
    }
    createWebView();
    if (ui.we_startPageWebEngineView) {
        ui.we_startPageWebEngineView->setVisible(contentShown_);
    }
}

void StartInfoPage::createWebView()
{
    QString error;
    const webpanel::CreateFunction create = webpanel::loadInstalled(&error);
    if (!create) {
        qWarning() << "StartInfoPage::createWebView: web panel left off:" << error;
        // webViewSetUp_ stays false, so the next positive answer tries the library again.
        return;
    }
    ui.we_startPageWebEngineView = create(ui.startPageRightWindow, webPanelUrl());
    // Index 0 puts the view above the spacer that buildForm left in this layout.
    ui.verticalLayout_3->insertWidget(0, ui.we_startPageWebEngineView);
    webViewSetUp_ = true;
}

void StartInfoPage::onDoubleClicked(QListWidgetItem *item)
{
    Q_UNUSED(item);
    const int row = ui.lw_lastProjects->currentRow();
    // Covers the row -1 of a list without a current item as well as a row that has no path.
    if (row < 0 || row >= cardPaths_.size()) {
        return;
    }
    // Without a main window registered, the double click does nothing.
    if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
        window->openQvpProject(cardPaths_.at(row), true);
    }
}

// A QWidget subclass does not draw its style sheet background by itself; painting the style's
// PE_Widget primitive does it.
void StartInfoPage::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
