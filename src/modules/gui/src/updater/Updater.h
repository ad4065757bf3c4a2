#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class NetworkDownloader;
class QCheckBox;
class QDomDocument;
class QDomElement;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QUrl;
class QWidget;

// The update dialog: mode 1 fetches the packages list, tells whether a
// newer version of the running edition is offered and offers its download;
// mode 2 finds, fetches and starts the screen-share support tool. It also
// sets the proxy and the weekly check. Nothing downloaded is saved, unpacked
// or started before its size and SHA-256 match the packages list.
class Updater : public QDialog
{
    Q_OBJECT
public:
    // showWhileChecking false (the automatic check): the dialog comes up
    // only to offer a newer version; a check that fails shows nothing and
    // says why in the log.
    explicit Updater(int mode, QWidget *parent = nullptr, bool showWhileChecking = true);
    ~Updater() override;

    // Runs the check and writes its result into sl_info; true only when a
    // newer version is offered (Download is then enabled).
    bool checkForUpdates();
    // Makes sure the local packages list exists; downloads it when missing or
    // when force is set. The file is replaced only by an answer without error
    // whose body is a list with a KVO root.
    bool downloadPackagesXml(bool force);
    // Evaluates the XQuery with file as its base location into doc.
    bool evaluateXMLQuery(QDomDocument &doc, const QString &query, const QString &file);

    // Mode 2: starts the installed support tool (after asking before a
    // running copy is ended); false when the dialog is to be shown.
    bool startSupport();
    // The Download button.
    void onContinue();
    // Fetches the archive and saves it after its size and SHA-256 matched
    // the list; file in: target or empty, out: the path used.
    bool downloadSoftware(const QString &url, QString &file);
    // Writes the file atomically, creating its folder.
    bool saveToDisk(const QString &file, QByteArray &data);
    // Unpacks the archive into dir (empty: the archive's folder) with the
    // archiver, after its listing showed no entry that would land outside.
    bool unzipFile(const QString &zip, QString dir);

    // Whether the offered version and revision (texts of the list) are newer
    // than the program's: dotted integers compared part by part; a part
    // that is no number makes the offer not newer.
    static bool isNewer(const QString &version, const QString &revision, const QString &programVersion,
                        const QString &programRevision);
    // Whether url is on the service's own host and port (the packages
    // list's) over https.
    static bool isServiceAddress(const QUrl &url);
    // Four dotted decimal octets, each at most 255.
    static bool isValidProxyAddress(const QString &text);
    // A plain file name: no folder, not "." or "..".
    static bool isPlainFileName(const QString &name);

    // A replacement for the network transport (tests): fetches the URL
    // within timeoutMs (0: none), reporting progress to the dialog's
    // updateDataReadProgress when dialog is set; ok tells whether the reply
    // came without error. Unset, the network module's NetworkDownloader
    // fetches.
    using Transport = std::function<QByteArray(const QUrl &url, int timeoutMs, Updater *dialog, bool *ok)>;
    static Transport &transport();
    // Tests: the application type the dialog acts for (-1: the running
    // application object's, or the viewer edition's without one).
    static void setApplicationTypeForTests(int type);

    QString getDownloadUrl() const { return downloadURL_; }
    QString getRunnable() const { return runnable; }
    QString getInstaller() const { return installer; }

    // The generated form "UpdaterForm".
    struct Form
    {
        QGroupBox *groupBox = nullptr;
        QProgressBar *progressBar = nullptr;
        QLabel *sl_info = nullptr;
        QCheckBox *cb_weeklycheck = nullptr;
        QPushButton *b_continue = nullptr;
        QPushButton *b_close = nullptr;
        QPushButton *pb_changelog = nullptr;
        QGroupBox *groupBox_2 = nullptr;
        QRadioButton *rb_noproxy = nullptr;
        QRadioButton *rb_sysproxy = nullptr;
        QRadioButton *rb_manproxy = nullptr;
        QWidget *w_proxy = nullptr;
        QGridLayout *gridLayout = nullptr;
        QLabel *label_3 = nullptr;
        QLabel *label = nullptr;
        QLineEdit *le_httpproxy = nullptr;
        QLabel *label_2 = nullptr;
        QSpinBox *sp_httpproxyport = nullptr;
    } ui;

public slots:
    void updateDataReadProgress(qint64 bytesRead, qint64 bytesTotal);
    void onButton();

private:
    void buildForm();
    void setError(const QString &text);
    // The viewer edition's Download: hands the offered address to the
    // browser when it is on the service over https, and says in sl_info what
    // came of it, with the address.
    void openDownloadPage();
    // Fetches url through the transport; progress goes to the progress bar
    // when showProgress is set. Close cancels a running fetch.
    // maxBytes: the largest body the network transport takes; below 0 its
    // default (a few MB, for lists).
    QByteArray fetch(const QUrl &url, int timeoutMs, bool showProgress, bool *ok, qint64 maxBytes = -1);
    int applicationType() const;
    QString dataPath() const;
    QString packagesPath() const;
    QString supportFolder() const;
    // Reads the verification attributes of the selected list entry.
    void takeVerification(const QDomElement &entry);
    // Starts a program by its path, only inside one of the folders and only
    // when it is an executable file.
    bool startProgram(const QString &path, const QStringList &allowedFolders);

    QString downloadURL_;
    QString runnable;
    QString installer;
    qint64 totalBytes = 0;
    int mode = 1;
    bool showWhileChecking_ = true;
    // Size and SHA-256 (hex) the list gives for the selected download; -1 and
    // empty when it gives none, and then nothing is downloaded.
    qint64 expectedSize_ = -1;
    QString expectedSha256_;
    // The running fetch of the network transport, cancelled by Close.
    NetworkDownloader *activeDownload_ = nullptr;
    // The folder of the last download.
    QString downloadFolder_;
};
