#pragma once

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Element;
class NetworkUploader;
class XMLFileHandler;

// The process-wide record of how the program is used. Other parts queue
// small facts as (XPath, value) pairs from any thread; every 5000 ms the
// main thread applies them to the XML document of the current month, one
// file "<user number>_<MMyyyy>.stats" per month in the statistics folder,
// and saves it. Once per start the files of finished months are uploaded to
// the report service (with the user's consent, "UploadStatisticFile") and
// deleted once it has taken them. The viewer edition (application type 3) and the editions
// without a statistics folder keep the handler idle: no folder, file, timer
// or upload, and every queued pair is dropped.
//
// Queued pairs (XPath, value):
//   "/Statistics/System/<Name>"  no value: counter "count" of <Name>;
//                                text for Languages, GuiUnit, Country: sorted list
//   "/Statistics/System/Crash"   no value: the crash-dump check
//   "/Statistics/Importer"       text: the imported file's extension, counted per format
//   "/Statistics/Elements"       element (std::shared_ptr<Element>): the element record
class StatisticsHandler : public QObject
{
    Q_OBJECT
public:
    // What the handler takes from the application object; getInstance reads
    // it from the running application, tests build their own.
    struct Environment {
        int appType = 3;           // QuarvindApplication::apptype
        QString statisticsPath;    // folder of the month files, no trailing separator; empty: idle
        QString dataPath;          // per-user data folder, ending in "/" (crash dump)
        bool isBeta = false;
        // Text of the user's identity; its decimal value numbers the files.
        // Empty in this edition: the number is 0 and counts as not known.
        QString userIdentity;
        // Address of the report service's statistics upload.
        QUrl uploadUrl;
        // The current date and time; empty functions read the clock.
        std::function<QDate()> today;
        std::function<QDateTime()> now;
    };

    // The environment of the running application object; without one (a
    // program that has none) the viewer edition's, which keeps the handler idle.
    static Environment applicationEnvironment();

    static std::shared_ptr<StatisticsHandler> getInstance();

    // A handler of its own for the given environment (tests and tools);
    // getInstance's handler is built from applicationEnvironment().
    explicit StatisticsHandler(const Environment &environment);
    ~StatisticsHandler() override;

    StatisticsHandler(const StatisticsHandler &) = delete;
    StatisticsHandler &operator=(const StatisticsHandler &) = delete;

    // Queues one pair; any thread. Dropped for good while the handler is
    // idle or a StatisticsHandleLocker lives.
    void addToQueue(QString xpath, QVariant value);

    // Whether the handler records: a month file is set.
    bool isActive() const;
    // Absolute path of the current month's file; empty while idle.
    QString getStatisticsFile() const;
    // The month's document as it stands in memory (a copy of the handle).
    QDomDocument getDocument() const;
    // Pairs waiting for the next pass.
    int queuedCount() const;

    // Month files (main thread).
    // Locates the file of user n for the month (its plain name when suffix
    // is empty, else the three-part upload name), creating it with an empty
    // frame when missing. Empty when there is no statistics folder or the
    // file cannot be written.
    QString getStatisticFileOfTheMonth(int n, QDate month, QString suffix);
    // File names in the statistics folder: mode 0 names of two or three
    // parts, mode 2 of exactly three parts (upload names), mode 3 of two
    // parts whose month is over. Sorted by name.
    QStringList getStatisticFiles(int mode);
    // Parses "n_MMyyyy[_suffix].stats"; the outputs are set in any case.
    bool splitStr2Components(QString name, int &n, QDate &month, QString &suffix);
    // Whether the date's month lies before the current month; a null date
    // stands for the handler's month date, which then moves to today.
    bool isNewMonth(QDate date);
    // The file's statistics document; a fresh frame when the file is damaged
    // or is no statistics document; an empty document when it cannot be opened.
    QDomDocument loadSTATXMLFile(QString path);
    // The frame of a month document: declaration, DOCTYPE, <Statistics version="1"/>.
    static QDomDocument createFrame();

    // The user number and whether it is known (the identity text is a decimal integer).
    int userNumber(bool *known = nullptr) const;

    // Renames the files of finished months to their upload names and starts
    // their upload. True when nothing was left to upload or the upload
    // started; false when uploads are off or it could not start (the files
    // then have their plain names again).
    bool uploadStatFiles();
    // The uploader of this start's upload; empty when none was started.
    std::shared_ptr<NetworkUploader> currentUploader() const { return uploader; }

public slots:
    // The upload's outcome: deletes the files under upload names after a
    // success, gives the uploaded files their plain names back otherwise.
    void uploadResult(bool ok);
    // Applies the queued pairs to the month's document and saves it; on a
    // change of month moves on to the new month's file. Main thread.
    void processQueue();

private:
    friend class StatisticsHandleLocker;

    static QString machineIdentifier();
    QDate currentDate() const;
    QDateTime currentDateTime() const;
    void checkStatisticsFolder();
    void setFilePath(const QString &path);
    void queueStartUpItems();
    QDomDocument loadMonthDocument(const QString &path);
    void applyPair(const QString &xpath, const QVariant &value);
    void addLocker();
    void removeLocker();

    // Records of elements and crashes (applied by processQueue).
    void recordElement(std::shared_ptr<Element> element, QString xpath);
    void recordCrash(QString xpath);
    void recordUnits(QDomElement node, std::shared_ptr<Element> element);
    void recordExport(QDomElement node, std::shared_ptr<Element> element);
    void recordImageResolution(QDomElement node, std::shared_ptr<Element> element);
    void recordImageFileFormat(QDomElement node, std::shared_ptr<Element> element);
    void recordLines(QDomElement node, std::shared_ptr<Element> element);
    void recordCurves(QDomElement node, std::shared_ptr<Element> element);
    void recordPoints(QDomElement node, std::shared_ptr<Element> element);
    QDomElement detailNode(QDomElement typeNode, const QString &name);
    // The attribute that counts a node's records.
    static inline const QString kCount = QStringLiteral("count");
    void addCount(QDomElement node, const QString &attribute, int amount);

    Environment env;
    std::shared_ptr<NetworkUploader> uploader;
    QStringList uploadList; // full paths under upload names
    QDate monthDate;
    std::shared_ptr<XMLFileHandler> monthDocument;
    QVector<int> countedTypes;
    QFileInfo statisticsFolder;
    QString filePath; // written and read on the main thread only

    mutable QMutex mutex; // guards the queues, `active` and `lockers`
    QList<QVariant> valueQueue;
    QList<QString> xpathQueue;
    bool active = false;
    int lockers = 0;

    QTimer timer;
};

// While any locker lives, pairs handed to the handler are dropped for good
// (elements loaded from a layout file are not new). Lockers nest.
class StatisticsHandleLocker
{
public:
    StatisticsHandleLocker();
    explicit StatisticsHandleLocker(std::shared_ptr<StatisticsHandler> handler);
    virtual ~StatisticsHandleLocker();

    StatisticsHandleLocker(const StatisticsHandleLocker &) = delete;
    StatisticsHandleLocker &operator=(const StatisticsHandleLocker &) = delete;

private:
    std::shared_ptr<StatisticsHandler> handler;
};
