/*
 * Runs the update dialog: it fetches a packages list, compares versions, and downloads, checks,
 * unpacks and starts what the list names. The constructor already does the work for its mode: 1
 * checks for a new version, 2 starts the support tool or offers its download. Both leave the
 * address, installer name, expected size and hash in members, mode 2 also the runnable, and
 * onContinue() depends on them once the button is pressed. The order is fixed there: size and hash
 * are checked before saving, the archive listing before unpacking, and the location before
 * starting.
 */
#include "updater/Updater.h"

#include "NetworkChecker.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Styles.h"
#include "files/AtomicFile.h"
#include "messages/MessageCodes.h"
#include "messages/ModalAnswer.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "platform/Archiver.h"
#include "platform/KillProcessHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>
#include <QXmlQuery>

#include <thread>

namespace {

constexpr int kQuestionKillRunning = 509;
constexpr int kArchiverStartMs = 10000;
constexpr int kArchiverRunMs = 30000;
constexpr int kKillPasses = 6;

// Holds the type set by setApplicationTypeForTests(). Any negative value, such as the initial -1,
// means no override, and applicationType() then asks the application.
int &applicationTypeOverride()
{
    static int type = -1;
    return type;
}

QString redText(const QString &text)
{
    return QStringLiteral("<font color='red'>") + text + QStringLiteral("</font>");
}

// Dotted non-negative integers; false when a part is no number.
bool dottedParts(const QString &text, QList<qulonglong> &parts)
{
    parts.clear();
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    for (const QString &piece : pieces) {
        // At most 18 digits keep each part below 10^18, which fits a qulonglong, so toULongLong()
        // cannot overflow. An empty piece, as in "3..1", fails the pattern too.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        if (!digits.match(piece).hasMatch()) {
            return false;
        }
        parts << piece.toULongLong();
    }
    return !parts.isEmpty();
}

// -1, 0, 1 as a is lower, equal or higher; missing parts count as 0.
int compareParts(const QList<qulonglong> &a, const QList<qulonglong> &b)
{
    // Runs to the longer list: 3.2 against 3.2.1 is equal for two parts, then compares 0 with 1
    // and gives -1. Parts compare as numbers, so 10 ranks above 9.
    for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qulonglong x = a.value(i, 0);
        const qulonglong y = b.value(i, 0);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// Six significant digits without trailing zeros, so 2.50 becomes "2.5", a form that dottedParts()
// can read.
QString programNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// Whether path lies inside folder once both are resolved.
bool insideFolder(const QString &path, const QString &folder)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() resolves links and ".." and is empty for a path that does not exist, so
    // a missing file counts as outside. The added slash keeps a sibling such as "/a/support2/x"
    // from passing as part of "/a/support".
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

} // namespace

// The one replaceable download function, shared by all instances. While it is empty, fetch() uses
// the network; once set, it answers every request instead.
Updater::Transport &Updater::transport()
{
    static Transport fetch;
    return fetch;
}

void Updater::setApplicationTypeForTests(int type)
{
    applicationTypeOverride() = type;
}

// Builds the form, loads the settings into it and then runs the whole task for the mode. The modal
// dialog may run in here, so the constructor can return only after the user has closed it. Modes
// other than 1 and 2 just prepare the dialog.
Updater::Updater(int mode_, QWidget *parent, bool showWhileChecking)
    : QDialog(parent), mode(mode_), showWhileChecking_(showWhileChecking)
{
    buildForm();
    ui.progressBar->setFormat(QString());
    ui.progressBar->setStyleSheet(qvdefs::ProgressBarStyle);
    ui.progressBar->setMinimum(0);
    // Minimum and maximum both 0 make the bar a busy indicator. It stays so until a later step
    // sets a maximum: 1 to stop the motion, 100 for a percentage.
    ui.progressBar->setMaximum(0);

    auto config = ConfigFileHandler::getInstance();
    ui.le_httpproxy->setText(config->getQString(QStringLiteral("ProxyIP"), QString()));
    ui.sp_httpproxyport->setValue(static_cast<int>(config->getLong(QStringLiteral("ProxyPort"), 0)));

    connect(ui.b_continue, &QPushButton::pressed, this, &Updater::onButton);
    connect(ui.cb_weeklycheck, &QCheckBox::clicked, this, &Updater::onButton);
    connect(ui.rb_manproxy, &QRadioButton::pressed, this, &Updater::onButton);
    connect(ui.rb_noproxy, &QRadioButton::pressed, this, &Updater::onButton);
    connect(ui.rb_sysproxy, &QRadioButton::pressed, this, &Updater::onButton);
    connect(ui.le_httpproxy, &QLineEdit::editingFinished, this, &Updater::onButton);
    connect(ui.sp_httpproxyport, &QSpinBox::editingFinished, this, &Updater::onButton);
    connect(ui.pb_changelog, &QPushButton::pressed, this, &Updater::onButton);
    connect(ui.b_close, &QPushButton::pressed, this, &Updater::onButton);

    // Loading the settings does not write them back through onButton(): setChecked() emits neither
    // clicked nor pressed, which are the signals connected above.
    ui.cb_weeklycheck->setChecked(config->getBool(QStringLiteral("UpdateCheck"), true));
    const qint64 proxyUse = config->getLong(QStringLiteral("ProxyUse"), 0);
    // The numbers are those onButton() stores: 0 no proxy, 1 system proxy, 2 manual. An unknown
    // value falls back to no proxy, and just the manual choice unlocks the address fields.
    if (proxyUse == 1) {
        ui.rb_sysproxy->setChecked(true);
    } else if (proxyUse == 2) {
        ui.rb_manproxy->setChecked(true);
        ui.w_proxy->setEnabled(true);
    } else {
        ui.rb_noproxy->setChecked(true);
    }

    // The dialog opens only when a newer version was found. A failed check or an up-to-date
    // program lets the constructor return without waiting for the user.
    if (mode == 1) {
        if (checkForUpdates()) {
            ModalAnswer::exec(*this);
        }
    } else if (mode == 2) {
        // False means that the tool was not started, for instance because it still has to be
        // downloaded, so the dialog opens. The maximum of 1 ends the busy motion first.
        if (!startSupport()) {
            ui.progressBar->setMaximum(1);
            ModalAnswer::exec(*this);
        }
    }
}

Updater::~Updater() = default;

// Creates every widget as a descendant of the dialog, so Qt deletes them with it and the ui
// pointers own nothing. It has to run before anything else touches ui.
void Updater::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("UpdaterForm"));
    }
    setWindowModality(Qt::WindowModal);
    setModal(true);
    resize(386, 364);
    setWindowTitle(tr("Update Check"));
    auto *layout = new QVBoxLayout(this);

    ui.groupBox = new QGroupBox(tr("Update check"), this);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *check = new QVBoxLayout(ui.groupBox);
    ui.progressBar = new QProgressBar(ui.groupBox);
    ui.progressBar->setObjectName(QStringLiteral("progressBar"));
    ui.progressBar->setTextVisible(true);
    ui.progressBar->setAlignment(Qt::AlignCenter);
    check->addWidget(ui.progressBar);
    ui.sl_info = new QLabel(ui.groupBox);
    ui.sl_info->setObjectName(QStringLiteral("sl_info"));
    // Rich text is what makes the font tag of redText() work. It also means that text from
    // outside, such as a version from the list, must be HTML-escaped before it is shown here.
    ui.sl_info->setTextFormat(Qt::RichText);
    check->addWidget(ui.sl_info);
    auto *row = new QHBoxLayout();
    ui.cb_weeklycheck = new QCheckBox(tr("Weekly check"), ui.groupBox);
    ui.cb_weeklycheck->setObjectName(QStringLiteral("cb_weeklycheck"));
    ui.cb_weeklycheck->setChecked(true);
    row->addWidget(ui.cb_weeklycheck);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui.b_continue = new QPushButton(tr("Download"), ui.groupBox);
    ui.b_continue->setObjectName(QStringLiteral("b_continue"));
    // Stays disabled until a check has found something to fetch and filled downloadURL_.
    ui.b_continue->setEnabled(false);
    // Return never starts a download or opens a page: Close is the default.
    ui.b_continue->setAutoDefault(false);
    row->addWidget(ui.b_continue);
    ui.b_close = new QPushButton(tr("Close"), ui.groupBox);
    ui.b_close->setObjectName(QStringLiteral("b_close"));
    ui.b_close->setMinimumWidth(120);
    ui.b_close->setDefault(true);
    row->addWidget(ui.b_close);
    check->addLayout(row);
    auto *last = new QHBoxLayout();
    last->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui.pb_changelog = new QPushButton(tr("View Changelog"), ui.groupBox);
    ui.pb_changelog->setObjectName(QStringLiteral("pb_changelog"));
    ui.pb_changelog->setMinimumWidth(120);
    last->addWidget(ui.pb_changelog);
    check->addLayout(last);
    layout->addWidget(ui.groupBox);

    ui.groupBox_2 = new QGroupBox(tr("Proxy configuration"), this);
    ui.groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto *proxy = new QVBoxLayout(ui.groupBox_2);
    ui.rb_noproxy = new QRadioButton(tr("No proxy"), ui.groupBox_2);
    ui.rb_noproxy->setObjectName(QStringLiteral("rb_noproxy"));
    ui.rb_noproxy->setChecked(true);
    proxy->addWidget(ui.rb_noproxy);
    ui.rb_sysproxy = new QRadioButton(tr("System Proxy"), ui.groupBox_2);
    ui.rb_sysproxy->setObjectName(QStringLiteral("rb_sysproxy"));
    proxy->addWidget(ui.rb_sysproxy);
    ui.rb_manproxy = new QRadioButton(tr("Manual proxy"), ui.groupBox_2);
    ui.rb_manproxy->setObjectName(QStringLiteral("rb_manproxy"));
    proxy->addWidget(ui.rb_manproxy);
    ui.w_proxy = new QWidget(ui.groupBox_2);
    ui.w_proxy->setObjectName(QStringLiteral("w_proxy"));
    // The address fields start locked, to match "No proxy" above; the constructor and onButton()
    // unlock them for the manual choice.
    ui.w_proxy->setEnabled(false);
    ui.gridLayout = new QGridLayout(ui.w_proxy);
    ui.gridLayout->setHorizontalSpacing(6);
    ui.gridLayout->setVerticalSpacing(0);
    ui.label_3 = new QLabel(ui.w_proxy);
    ui.label_3->setObjectName(QStringLiteral("label_3"));
    QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Preferred);
    fixed.setHorizontalStretch(100);
    ui.label_3->setSizePolicy(fixed);
    ui.label_3->setMinimumWidth(30);
    ui.gridLayout->addWidget(ui.label_3, 0, 0);
    ui.label = new QLabel(tr("Http proxy:"), ui.w_proxy);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.gridLayout->addWidget(ui.label, 0, 1);
    ui.le_httpproxy = new QLineEdit(QStringLiteral("127.0.0.1"), ui.w_proxy);
    ui.le_httpproxy->setObjectName(QStringLiteral("le_httpproxy"));
    ui.gridLayout->addWidget(ui.le_httpproxy, 0, 2);
    ui.label_2 = new QLabel(tr("Port:"), ui.w_proxy);
    ui.label_2->setObjectName(QStringLiteral("label_2"));
    ui.label_2->setMinimumWidth(50);
    ui.label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.gridLayout->addWidget(ui.label_2, 0, 3);
    ui.sp_httpproxyport = new QSpinBox(ui.w_proxy);
    ui.sp_httpproxyport->setObjectName(QStringLiteral("sp_httpproxyport"));
    ui.sp_httpproxyport->setAlignment(Qt::AlignRight);
    ui.sp_httpproxyport->setMaximum(100000);
    ui.sp_httpproxyport->setValue(80);
    ui.gridLayout->addWidget(ui.sp_httpproxyport, 0, 4);
    proxy->addWidget(ui.w_proxy);
    proxy->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(ui.groupBox_2);

    setTabOrder(ui.cb_weeklycheck, ui.b_continue);
    setTabOrder(ui.b_continue, ui.b_close);
    setTabOrder(ui.b_close, ui.pb_changelog);
    setTabOrder(ui.pb_changelog, ui.rb_noproxy);
    setTabOrder(ui.rb_noproxy, ui.rb_manproxy);
    setTabOrder(ui.rb_manproxy, ui.le_httpproxy);
    setTabOrder(ui.le_httpproxy, ui.sp_httpproxyport);
}

// Shows text in red. It also carries notices such as a new version, not only failures. The text is
// taken as markup, so callers escape foreign parts.
void Updater::setError(const QString &text)
{
    ui.sl_info->setText(redText(text));
}

// Decides in onContinue() between opening a web page and downloading. The test override wins;
// without an application object the type is the one that gets the web page.
int Updater::applicationType() const
{
    if (applicationTypeOverride() >= 0) {
        return applicationTypeOverride();
    }
    const QuarvindApplication *app = QuarvindApplication::application();
    return app ? app->appType : QuarvindApplication::Kelvane;
}

// Ends in a slash in every case, because packagesPath() and supportFolder() append names to it
// directly.
QString Updater::dataPath() const
{
    QString path = QuarvindApplication::currentDataPath();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

QString Updater::packagesPath() const
{
    const QuarvindApplication *app = QuarvindApplication::application();
    return app && !app->packagesFile.isEmpty() ? app->packagesFile : dataPath() + QStringLiteral("packages.xml");
}

QString Updater::supportFolder() const
{
    return dataPath() + QStringLiteral("support/");
}

// Compares versions first and lets the revision decide only between equal versions: 3.3 revision 1
// beats 3.2 revision 90, while 3.2 revision 91 beats it by revision. If any of the four texts is
// not a dotted number the answer is false, so a malformed list offers no update.
bool Updater::isNewer(const QString &version, const QString &revision, const QString &programVersion,
                      const QString &programRevision)
{
    QList<qulonglong> v, r, pv, pr;
    if (!dottedParts(version, v) || !dottedParts(revision, r) || !dottedParts(programVersion, pv)
        || !dottedParts(programRevision, pr)) {
        return false;
    }
    const int byVersion = compareParts(v, pv);
    return byVersion > 0 || (byVersion == 0 && compareParts(r, pr) > 0);
}

bool Updater::isValidProxyAddress(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (!dotted.match(text).hasMatch()) {
        return false;
    }
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Accepts a name that stays in its folder when appended to a path. Both kinds of slash are refused
// on every platform, as are "." and "..", so "../tool" and "sub\tool" fail.
bool Updater::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Fetches a fresh list, picks the entry for this application and compares it with the running
// version. True means that a newer one exists, that the members for onContinue() are filled and
// that the download button is enabled. Equal, older and failed all give false.
bool Updater::checkForUpdates()
{
    const QString programVersion = programNumber(QuarvindApplication::PROGRAM_VERSION);
    const QString programRevision = programNumber(QuarvindApplication::PROGRAM_REVISION);
    qDebug() << "Check for update " << programVersion << " R " << programRevision;
    if (showWhileChecking_) {
        show();
        // The check runs inside the constructor, before any dialog loop, so the window needs this
        // call to be painted before the download starts.
        QCoreApplication::processEvents();
    }

    if (!downloadPackagesXml(true)) {
        qWarning() << "Updater::checkForUpdates" << "Error: Package file download failed";
        setError(tr("Error: Something went wrong!"));
        return false;
    }
    const QString path = packagesPath();
    QFile file(path);
    // Opened only to find out whether the list can be read; the query below loads the file by
    // itself.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Updater::checkForUpdates" << "Error: Packages.xml can not be opened";
        setError(tr("Error: Something went wrong!"));
        return false;
    }
    file.close();
    QDomDocument doc;
    // doc() gets the bare file name, which is resolved against the base address that
    // evaluateXMLQuery() sets from the file's absolute path.
    const QString query = QStringLiteral("doc('%1')/KVO/Packages[@application='%2']")
                              .arg(QFileInfo(path).fileName(), QCoreApplication::applicationName());
    if (!evaluateXMLQuery(doc, query, QFileInfo(path).absoluteFilePath())) {
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (!root.hasAttribute(QStringLiteral("version")) || !root.hasAttribute(QStringLiteral("revision"))
        || !root.hasAttribute(QStringLiteral("url"))) {
        qWarning() << "Updater::checkForUpdates" << "Main attributes in XML missing";
        setError(tr("Error: Something went wrong!"));
        return false;
    }
    const QString version = root.attribute(QStringLiteral("version"));
    const QString revision = root.attribute(QStringLiteral("revision"));
    downloadURL_ = root.attribute(QStringLiteral("url"));
    installer = root.attribute(QStringLiteral("installer"));
    // Has to come before the button is enabled, since downloadSoftware() refuses to run without
    // the size and hash taken here.
    takeVerification(root);
    if (isNewer(version, revision, programVersion, programRevision)) {
        setError(tr("New Version %1 Revision %2 available!").arg(version.toHtmlEscaped(), revision.toHtmlEscaped()));
        ui.b_continue->setEnabled(true);
        ui.progressBar->setMaximum(1);
        return true;
    }
    ui.sl_info->setText(tr("Your %1 version is up to date.").arg(QCoreApplication::applicationName()));
    return false;
}

// Takes size and SHA-256 from a list entry. Anything unusable becomes -1 or an empty string, so a
// size of "abc" gives -1 and a hash of 63 digits is dropped; downloadSoftware() refuses both. The
// hash is lowered because toHex() writes lower case and the two are compared as text.
void Updater::takeVerification(const QDomElement &entry)
{
    bool ok = false;
    const qint64 size = entry.attribute(QStringLiteral("size")).toLongLong(&ok);
    expectedSize_ = ok && size >= 0 ? size : -1;
    const QString hash = entry.attribute(QStringLiteral("sha256")).trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    expectedSha256_ = hex.match(hash).hasMatch() ? hash : QString();
}

// Fetches one address and reports success through ok, which starts as false so that an early end
// cannot look like success. A negative maxBytes sets no limit. With a test transport installed
// neither the limit nor the downloader comes into play.
QByteArray Updater::fetch(const QUrl &url, int timeoutMs, bool showProgress, bool *ok, qint64 maxBytes)
{
    *ok = false;
    if (transport()) {
        return transport()(url, timeoutMs, showProgress ? this : nullptr, ok);
    }
    NetworkDownloader downloader;
    if (maxBytes >= 0) {
        downloader.setMaxBodyBytes(maxBytes);
    }
    if (showProgress) {
        connect(&downloader, &NetworkDownloader::downloadProgress, this, &Updater::updateDataReadProgress);
    }
    // Points at a local object so that the Close button can cancel it during getFile(). It must be
    // cleared before this method returns, or onButton() would use a dead downloader.
    activeDownload_ = &downloader;
    const QByteArray body = downloader.getFile(url.toString(QUrl::FullyEncoded), timeoutMs);
    activeDownload_ = nullptr;
    // A fresh downloader reports the network only after a reply without
    // error; a cancel or a time-out leaves it false.
    *ok = downloader.isNetworkAvailable();
    return body;
}

// Makes sure that a packages list is on disk. Without force an existing file is enough and nothing
// is fetched, which is how startSupport() calls it; checkForUpdates() forces a new copy. If the
// fetch fails the result is false, even though an older list may still be there.
bool Updater::downloadPackagesXml(bool force)
{
    const QString path = packagesPath();
    if (QFileInfo::exists(path) && !force) {
        return true;
    }
    QByteArray body;
    bool ok = false;
    const QUrl url(qvnetwork::packagesUrl());
    // The list's download reports no progress to the dialog.
    body = fetch(url, qvnetwork::connectionTimeOutMs(), false, &ok);
    // A server's error page or a body that is no packages list never
    // replaces the stored list.
    QDomDocument parsed;
    // Three conditions in order: the transfer succeeded, the body parses as XML, and its root is
    // the expected one. An HTML error page fails at the second or third.
    const bool isList = ok && !body.isEmpty() && parsed.setContent(body)
                        && parsed.documentElement().tagName() == QLatin1String("KVO");
    if (isList) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString error;
        if (AtomicFile::writeFile(path, body, &error)) {
            return true;
        }
        qWarning() << "Updater::downloadPackagesXml" << error;
    }
    qWarning() << "Updater::downloadPackagesXml" << "Can not write package.xml";
    return false;
}

// Runs an XQuery on the file and parses the text of its result into doc, so the selected element
// becomes the document element that callers read. Callers must not use doc after false.
bool Updater::evaluateXMLQuery(QDomDocument &doc, const QString &query, const QString &file)
{
    QXmlQuery xquery;
    xquery.setQuery(query, QUrl::fromLocalFile(file));
    QString result;
    if (!xquery.isValid() || !xquery.evaluateTo(&result)) {
        qWarning() << "Updater::evaluateXMLQuery" << "XML Query failed";
        return false;
    }
    // A query that selects nothing yields empty text, which does not parse as XML; a list without
    // a matching entry therefore ends here with false.
    if (!doc.setContent(result, false)) {
        qWarning() << "Updater::evaluateXMLQuery" << "Error: can not set content";
        return false;
    }
    return true;
}

// One slot for all controls; sender() tells which one fired, so it works only when reached through
// a signal. Settings are stored at once, not when the dialog closes.
void Updater::onButton()
{
    QObject *origin = sender();
    auto config = ConfigFileHandler::getInstance();
    if (origin == ui.le_httpproxy || origin == ui.sp_httpproxyport) {
        // Address and port are saved together and only if the address is valid. Otherwise the
        // field is reset while the stored address and port stay as they were.
        if (isValidProxyAddress(ui.le_httpproxy->text())) {
            qDebug() << "Host is Valid, set proxy";
            config->setQString(QStringLiteral("ProxyIP"), ui.le_httpproxy->text());
            config->setLong(QStringLiteral("ProxyPort"), ui.sp_httpproxyport->value());
        } else {
            StandardMessages::getInstance()->showMessage(kMessageBadProxy, this);
            ui.le_httpproxy->setText(QStringLiteral("127.0.0.1"));
        }
    } else if (origin == ui.rb_manproxy) {
        qDebug() << "Manual proxy";
        config->setLong(QStringLiteral("ProxyUse"), 2);
        ui.w_proxy->setEnabled(true);
    } else if (origin == ui.rb_noproxy) {
        qDebug() << "NO proxy";
        config->setLong(QStringLiteral("ProxyUse"), 0);
        ui.w_proxy->setEnabled(false);
    } else if (origin == ui.rb_sysproxy) {
        qDebug() << "sys proxy";
        config->setLong(QStringLiteral("ProxyUse"), 1);
        ui.w_proxy->setEnabled(false);
    } else if (origin == ui.cb_weeklycheck) {
        qDebug() << "Weekly update check? " << ui.cb_weeklycheck->isChecked();
        config->setBool(QStringLiteral("UpdateCheck"), ui.cb_weeklycheck->isChecked());
    } else if (origin == ui.pb_changelog) {
        QString language = config->getQString(QStringLiteral("Language"), QString());
        if (language == QLatin1String("detect")) {
            language = qvdefs::getSystemLanguage();
        }
        const QuarvindApplication *app = QuarvindApplication::application();
        QUrl url((app ? app->linksUrl : QStringLiteral("https://www.kelvane.example/links/"))
                 + QStringLiteral("changelog.php"));
        QUrlQuery items;
        // Encoded by hand because QUrlQuery takes "&" and "=" in a value differently once they are
        // percent-encoded: "a&b" goes in as "a%26b" and stays a single value.
        items.addQueryItem(QStringLiteral("lang"), QString::fromLatin1(QUrl::toPercentEncoding(language)));
        url.setQuery(items);
        QDesktopServices::openUrl(url);
    } else if (origin == ui.b_close) {
        // A running download ends; the dialog closes at once.
        if (activeDownload_) {
            activeDownload_->cancelDownload();
        }
        close();
    } else if (origin == ui.b_continue) {
        onContinue();
    }
}

// Starts the support tool named in the list, or prepares its download when it is not there yet.
// True means that a start was attempted, even if it failed and a message was shown; false makes
// the constructor open the dialog.
bool Updater::startSupport()
{
    if (!downloadPackagesXml(false)) {
        qWarning() << "Download of packages.xml failed";
        return false;
    }
    const QString path = packagesPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Packages.xml could not be opened";
        return false;
    }
    file.close();
    QDomDocument doc;
    if (!evaluateXMLQuery(doc, QStringLiteral("doc('%1')/KVO/SupportSoftware").arg(QFileInfo(path).fileName()),
                          QFileInfo(path).absoluteFilePath())) {
        return false;
    }
    const QDomElement root = doc.documentElement();
    // All four attributes have to exist before any is used; the installer is optional and may be
    // empty.
    for (const char *attribute : {"application", "version", "runnable", "url"}) {
        if (!root.hasAttribute(QLatin1String(attribute))) {
            qWarning() << "Updater::startSupport" << "Main attributes in XML missing";
            return false;
        }
    }
    const QString name = root.attribute(QStringLiteral("runnable"));
    const QString installerName = root.attribute(QStringLiteral("installer"));
    // The list names files inside our folders, never paths.
    if (!isPlainFileName(name) || (!installerName.isEmpty() && !isPlainFileName(installerName))) {
        qWarning() << "Updater::startSupport" << "runnable or installer is no plain file name";
        return false;
    }
    downloadURL_ = root.attribute(QStringLiteral("url"));
    installer = installerName;
    takeVerification(root);
    QDir().mkpath(supportFolder());
    // Set before the file is looked for, because onContinue() needs this path as the target when
    // the tool is still to be downloaded.
    runnable = supportFolder() + name;
    if (!QFileInfo::exists(runnable)) {
        setError(tr("A new support tool is available!"));
        ui.b_continue->setEnabled(true);
        return false;
    }
    const QStringList names{name};
    if (isRunningInstances(names)) {
        qDebug() << names << "is already running...";
        const int answer = QuestionMessage::question(kQuestionKillRunning, this, QMessageBox::Yes | QMessageBox::No,
                                                     {name});
        if (answer != QMessageBox::Yes) {
            return false;
        }
        // At most six rounds with half a second between them, so about 3 s of waiting. The loop
        // ends early once no instance is left, and the start below follows in either case.
        for (int pass = 0; pass < kKillPasses && isRunningInstances(names); ++pass) {
            killRunningInstances(name);
            if (!isRunningInstances(names)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            qDebug() << "............ sleep ... " << (kKillPasses - pass - 1) / 2 << "s";
        }
    }
    qDebug() << "Start application: " << QFileInfo(runnable).absoluteFilePath();
    if (!startProgram(runnable, {supportFolder()})) {
        qWarning() << "Failed to Start application";
        StandardMessages::getInstance()->showMessage(kMessageCannotDownload, this);
    }
    return true;
}

// The single gate for starting programs. The path must exist, resolve to a place inside one of the
// allowed folders and be an executable file; with an empty folder list everything is refused.
bool Updater::startProgram(const QString &path, const QStringList &allowedFolders)
{
    bool inside = false;
    for (const QString &folder : allowedFolders) {
        inside = inside || insideFolder(path, folder);
    }
    const QFileInfo info(path);
    if (!inside || !info.isFile() || !info.isExecutable()) {
        qWarning() << "Updater: refused to start" << path;
        return false;
    }
    // Starts the resolved path, the same one the folder check judged, rather than the path passed
    // in. Detached, the program keeps running after this one ends.
    return QProcess::startDetached(info.canonicalFilePath(), {});
}

// Carries out what the dialog offered: it opens the web page for one application type, otherwise
// downloads, unpacks and starts. Each failing step leaves a text in the dialog and stops, so later
// steps can count on the earlier ones.
void Updater::onContinue()
{
    // Disabled at once, so a second press cannot start another run while the download keeps the
    // dialog responsive.
    ui.b_continue->setEnabled(false);
    if (downloadURL_.isEmpty()) {
        qDebug() << "Updater::onContinue" << "downloadURL_ is empty...";
        setError(tr("Something went wrong..."));
        return;
    }
    if (applicationType() == QuarvindApplication::Kelvane) {
        qDebug() << "Updater::onContinue" << "This is the free viewer";
        openDownloadPage();
        return;
    }
    // Goes in empty, which tells downloadSoftware() to choose a fresh folder and to return the
    // path here.
    QString archive;
    if (!downloadSoftware(downloadURL_, archive)) {
        qWarning() << "Updater::onContinue" << "Downloading software failed";
        setError(tr("Downloading the software failed!"));
        return;
    }
    // Everything is unpacked inside the download's own folder first.
    if (!unzipFile(archive, QString())) {
        qWarning() << "Updater::onContinue" << "Unzipping support software failed";
        setError(tr("Unzipping the software failed!"));
        return;
    }
    const QString folder = QFileInfo(archive).absolutePath();
    QString processingPath;
    QStringList allowed{folder};
    // An installer wins over the runnable and is started from the download folder, the only one
    // allowed at this point. With neither, the path stays empty and the user is shown the folder
    // instead.
    if (!installer.isEmpty()) {
        processingPath = folder + QLatin1Char('/') + installer;
    } else if (!runnable.isEmpty()) {
        // The support tool moves from the download into the support folder.
        QDir().mkpath(supportFolder());
        const QDir unpacked(folder);
        for (const QFileInfo &entry : unpacked.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            // The archive lies in the same folder as its contents and must not move along with
            // them.
            if (entry.absoluteFilePath() == QFileInfo(archive).absoluteFilePath()) {
                continue;
            }
            const QString target = supportFolder() + entry.fileName();
            // The old entry has to go first, since rename() does not replace an existing one. A
            // link to a folder is removed as a file; treating it as a folder would empty the place
            // it points to.
            if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
                QDir(target).removeRecursively();
            } else {
                QFile::remove(target);
            }
            QDir().rename(entry.absoluteFilePath(), target);
        }
        processingPath = runnable;
        // The tool now lives in the support folder, so startProgram() has to check against that
        // folder instead of the download folder.
        allowed = QStringList{supportFolder()};
    }
    if (!processingPath.isEmpty()) {
        qDebug() << "Try to start app: " << processingPath;
        if (startProgram(processingPath, allowed)) {
            accept();
            if (mode == 1) {
                qDebug() << "Updater uptodate exit";
                // The normal way out, so shut-down saves the configuration.
                QCoreApplication::exit(0);
            }
        } else {
            qWarning() << "Failed to Start application";
            StandardMessages::getInstance()->showMessage(kMessageCannotDownload, this);
        }
        return;
    }
    qDebug() << "Updater::onContinue" << "processingPath is empty";
    setError(tr("Starting the software failed. Please start it yourself"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// True for an https address with the same host and port as the packages list. The host must match
// in full, ignoring case, so a subdomain is refused.
bool Updater::isServiceAddress(const QUrl &url)
{
    const QUrl service(qvnetwork::packagesUrl());
    // A missing port counts as 443, so an address with ":443" equals one without, while ":8443"
    // differs.
    const auto port = [](const QUrl &u) { return u.port(443); };
    return url.isValid() && url.scheme() == QLatin1String("https") && service.scheme() == QLatin1String("https")
           && !url.host().isEmpty() && url.host().compare(service.host(), Qt::CaseInsensitive) == 0
           && port(url) == port(service);
}

void Updater::openDownloadPage()
{
    // The list is not signed: the address it names is opened only on the
    // service's own host over https, and the dialog says why when not, with
    // the address, so that the user can go there.
    const QUrl url(downloadURL_, QUrl::TolerantMode);
    // User name and password are cut from the address before it is shown, and the rest is escaped
    // because the label renders markup.
    const QString address = url.toString(QUrl::RemoveUserInfo).toHtmlEscaped();
    const QString service = QUrl(qvnetwork::packagesUrl()).host().toHtmlEscaped();
    const QString tail = QStringLiteral("<br>") + address;
    // Tested before the host, although isServiceAddress() covers the scheme as well, so that the
    // user gets the precise reason.
    if (url.scheme() != QLatin1String("https")) {
        qWarning() << "Updater::onContinue" << "refused to open a link that is not https:" << url.scheme();
        setError(tr("The offered address was not opened: it is not https.") + tail);
    } else if (!isServiceAddress(url)) {
        qWarning().noquote() << "Updater::onContinue" << "refused to open a link that is not on" << service << ":"
                             << url.toString(QUrl::RemoveUserInfo);
        setError(tr("The offered address was not opened: it is not on %1.").arg(service) + tail);
    } else if (!QDesktopServices::openUrl(url)) {
        qWarning().noquote() << "Updater::onContinue" << "no web browser could be started for"
                             << url.toString(QUrl::RemoveUserInfo);
        setError(tr("No web browser could be started. Please download and unzip the new version yourself from:")
                 + tail);
    } else {
        ui.sl_info->setText(tr("The download page is open in your web browser. Please download and unzip the new "
                               "version yourself from:")
                            + tail);
    }
    // Applies to every outcome above, since each shows an address that the user may want to copy.
    ui.sl_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Downloads the package and stores it only if it matches the list. file is input and output: an
// empty one is replaced by a new path, a given one is used as it is. On false the path may already
// be set although nothing was written.
bool Updater::downloadSoftware(const QString &url, QString &file)
{
    ui.b_continue->setEnabled(false);
    // No code here shows the button again, so one dialog makes one download attempt.
    ui.b_continue->hide();
    qDebug() << "Download from: " << url;
    const QUrl address(url);
    // Without https, a size and a hash there is nothing to check the download against, so the
    // request is not even sent.
    if (address.scheme() != QLatin1String("https") || expectedSize_ < 0 || expectedSha256_.isEmpty()) {
        qWarning() << "Updater::downloadSoftware" << "refused: no https link, or the list gives no size and sha256";
        return false;
    }
    QByteArray data;
    bool ok = false;
    // The package is as large as the list says, and not larger.
    data = fetch(address, 0, true, &ok, expectedSize_);
    if (file.isEmpty()) {
        // A fresh folder in the program's private temporary folder.
        const QString id = QUuid::createUuid().toString();
        // The text form of a UUID has 38 characters including its braces; mid(1, 36) drops them
        // for the folder name. A new id for each download keeps older files out of the folder that
        // is unpacked and moved later.
        downloadFolder_ = QuarvindApplication::currentTmpPath() + QStringLiteral("/update-") + id.mid(1, 36);
        file = downloadFolder_ + QLatin1Char('/') + id + QStringLiteral(".zip");
    }
    qDebug() << "Save file to:" << "\n" << file;
    qDebug() << "Size2Download | Downloaded size: " << expectedSize_ << " | " << data.size();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    // The order matters: saveToDisk() comes last, so data that was cut short or altered never
    // reaches the disk. With 1000 bytes expected, 999 received end in false here.
    if (ok && data.size() == expectedSize_ && hash == expectedSha256_ && saveToDisk(file, data)) {
        qDebug() << "Download and process file completed!";
        return true;
    }
    qWarning() << "Saving downloaded file failed!";
    return false;
}

void Updater::updateDataReadProgress(qint64 bytesRead, qint64 bytesTotal)
{
    qDebug() << "Download-Data: " << bytesRead << " of " << bytesTotal;
    if (totalBytes == 0) {
        totalBytes = bytesTotal;
    }
    // The first report turns the busy indicator into a percentage bar.
    if (ui.progressBar->maximum() != 100) {
        ui.progressBar->setMaximum(100);
    }
    if (bytesTotal > 0) {
        // Computed as a double, so large byte counts cannot overflow: 5242880 of 20971520 gives
        // 25. When the total is not known the bar keeps its value, which also avoids a division by
        // zero.
        ui.progressBar->setValue(static_cast<int>(bytesRead * 100.0 / bytesTotal));
    }
    // Whole megabytes of 1048576 bytes, rounded down; the example above reads "5 of 20 MB".
    ui.progressBar->setFormat(tr("%1 of %2 MB").arg(bytesRead / 1048576).arg(bytesTotal / 1048576));
}

// Creates the folder if needed and writes the data through AtomicFile. Success needs both write()
// and commit(); if writing fails, commit() is not called.
bool Updater::saveToDisk(const QString &file, QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    AtomicFile out(file);
    if (!out.open()) {
        qWarning() << "Could not write file: " << file;
        return false;
    }
    if (!out.write(data) || !out.commit()) {
        qWarning() << "Writing the exe failed" << out.errorString();
        return false;
    }
    return true;
}

// Lists the archive, refuses it as a whole if one entry looks wrong, and only then unpacks it. An
// empty dir means the folder of the zip. True requires that the archiver ended normally with exit
// code 0.
bool Updater::unzipFile(const QString &zip, QString dir)
{
    if (dir.isEmpty()) {
        dir = QFileInfo(zip).absolutePath();
    }
    qDebug() << "Zip File: " << zip;
    const QString archiver = qvplatform::archiverProgram();
    if (archiver.isEmpty()) {
        qWarning() << "Updater::unzipFile" << "no archiver";
        return false;
    }
    // The listing first: an entry with an absolute path, a ".." component
    // or a link would place a file outside the folder.
    QProcess list;
    // The detailed listing prints one "name = value" line per property, which the loop below
    // depends on.
    list.start(archiver, {QStringLiteral("l"), QStringLiteral("-slt"), zip});
    // Blocks without an event loop, for up to 10 s to start and 30 s to finish. A listing that
    // fails in any way counts as a refusal.
    if (!list.waitForStarted(kArchiverStartMs) || !list.waitForFinished(kArchiverRunMs)
        || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        qWarning() << "Updater::unzipFile" << "listing failed";
        return false;
    }
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'));
    bool inEntries = false;
    static const QRegularExpression linkMode(QStringLiteral("(^|\\s)l[r-][w-][xsS-]"));
    for (QString line : lines) {
        line = line.trimmed();
        // The lines before the dashes describe the archive itself, with its own "Path = ". Without
        // this skip the full path of the zip would be taken for an absolute entry and refused.
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries) {
            continue;
        }
        if (line.startsWith(QLatin1String("Path = "))) {
            QString entry = line.mid(7);
            // With backslashes turned into slashes one test covers both styles: "..\x" splits into
            // ".." and "x" and is refused, whereas a name such as "a..b" passes.
            entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QStringList parts = entry.split(QLatin1Char('/'));
            if (entry.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral(".."))
                || (entry.size() > 1 && entry.at(1) == QLatin1Char(':'))) {
                qWarning() << "Updater::unzipFile" << "refused entry" << entry;
                return false;
            }
        } else if (line.startsWith(QLatin1String("Attributes = ")) && linkMode.match(line.mid(13)).hasMatch()) {
            qWarning() << "Updater::unzipFile" << "refused a link";
            return false;
        } else if (line.startsWith(QLatin1String("Symbolic Link = ")) && line.size() > 16) {
            qWarning() << "Updater::unzipFile" << "refused a link";
            return false;
        }
    }
    // -y answers the archiver's questions with yes, as nobody can reply to them here, and -o takes
    // the folder without a space in between.
    const QStringList args{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + dir, zip};
    qDebug() << "Start: " << archiver << args;
    QProcess process;
    process.start(archiver, args);
    if (!process.waitForStarted(kArchiverStartMs)) {
        qWarning() << "Error: " << process.error();
        return false;
    }
    // Waits with the GUI alive: the loop ends with the archiver or after 30 s.
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
        limit.start(kArchiverRunMs);
        // Asked again just before waiting: if the archiver has already ended, no further finished
        // signal comes, and the loop would run until the timer fires.
        if (process.state() != QProcess::NotRunning) {
            // User input is held back, so the dialog repaints but cannot be closed or clicked
            // during unpacking.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    process.readAllStandardError();
    // Tells the two ways out of the loop apart: still running means that the time limit ended it.
    const bool finished = process.state() == QProcess::NotRunning;
    qWarning() << "Error: " << process.error();
    if (!finished) {
        process.kill();
        // Gives the killed archiver up to a second to end before the QProcess object goes out of
        // scope.
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
