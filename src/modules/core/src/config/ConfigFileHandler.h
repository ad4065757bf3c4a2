#pragma once

#include <QColor>
#include <QDomDocument>
#include <QMap>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class colorSetting;

// The process-wide store of user settings: one child element of the root
// "KVO" per key in an XML document held in memory, written to "config.xml"
// in the data folder only when a caller saves.
//
// bool, double and 64-bit integer values are the attributes "bool",
// "double" and "long" of the key's element; strings and colours
// ("r g b a") its text; string lists and maps typed child elements. A getter
// asked for a missing key stores the caller's default and returns it. Every
// change emits propertyChange on the calling thread.
//
// Thread-safe: worker threads read settings too, and a read of a missing key
// writes. The document is guarded by one mutex, never held while a signal is
// emitted or the file is written.
class ConfigFileHandler : public QSettings
{
    Q_OBJECT

public:
    static std::shared_ptr<ConfigFileHandler> getInstance();

    // Loads `path` (empty: "config.xml" in the data folder). Use getInstance;
    // tests construct their own store on a file of their own.
    explicit ConfigFileHandler(const QString &path = QString());
    ~ConfigFileHandler() override;

    bool getBool(QString key, bool def);
    double getDouble(QString key, double def);
    qint64 getLong(QString key, qint64 def);
    QColor getQColor(QString key, QColor def);
    QString getQString(QString key, QString def);
    QStringList getQStringList(QString key, QStringList def);
    QMap<QString, QVariant> getQVariantMap(QString key, QMap<QString, QVariant> def);

    void setBool(QString key, bool value);
    void setDouble(QString key, double value);
    void setLong(QString key, qint64 value);
    void setQColor(QString key, QColor value);
    void setQString(QString key, QString value);
    void setQStringList(QString key, QStringList value);
    void setQVariantMap(QString key, QMap<QString, QVariant> value);

    // "WaitFlags": one bit per note of the message catalogue that is still shown.
    bool getWaitFlag(quint64 mask);
    void setWaitFlag(quint64 mask, bool on);

    // The shared colour set for dark (true) or white backgrounds; both sets
    // are made on the first call.
    std::shared_ptr<colorSetting> getColorSetting(bool darkBackground);

    // Writes the document (a non-empty path becomes the file of all later
    // saves). False when there is no file path or writing failed.
    bool save(QString path = QString());

    // Writes the default of every key in table order; with `save` also saves.
    void standardValues(bool save);
    // Upgrades a loaded document to version 4 and repairs keys on every
    // start; true when the oldest stage (below 3.01) ran.
    bool checkUpdateConfig();
    // Imperial units and inch-based pixel sizes; with `save` also saves.
    void changeStandardUnits2Imperial(bool save);

    QString getFilePath() const;
    // True when the file could not be read at start: it is left as it is
    // and save() writes nothing.
    bool isFileLeftAlone() const;
    // The system's error code (errno) of the last save that failed writing
    // the file, 0 after one that succeeded or failed for another reason.
    int lastSaveError() const;
    // The whole document as text (indent 2), for diagnostics and tests.
    QString toXmlString() const;

signals:
    void propertyChange(QString str, QVariant var);

private:
    enum class LoadResult { Missing, Unreadable, Corrupt, Loaded };

    LoadResult load();
    void resetDocument(const char *encoding);

    // Callers hold `mutex`.
    QDomElement findKey(const QString &key) const;
    QDomElement findOrCreateKey(const QString &key);
    void storeAttribute(const QString &key, const QString &attribute, const QString &text);
    void storeText(const QString &key, const QString &text);
    void storeStringList(const QString &key, const QStringList &value);
    void storeVariantMap(const QString &key, const QMap<QString, QVariant> &value);
    void updateLiveColors(const QString &key, const QColor &value);

    QDomDocument document;
    // The element of each key looked up so far (null: the key is missing),
    // so that a lookup is not a walk over the root's few hundred children:
    // drawings ask for the layer colours once per element. Cleared with the
    // document; a key's entry goes when its element is replaced. Guarded by
    // `mutex`.
    mutable QHash<QString, QDomElement> keyIndex;
    std::shared_ptr<colorSetting> lightBackgroundColors;
    std::shared_ptr<colorSetting> darkBackgroundColors;
    QString filePath;

    // Set when config.xml exists but could not be read: it is never
    // overwritten in place during this run (the user's file is left alone).
    bool keepFileUntouched = false;
    int saveError = 0;

    mutable QRecursiveMutex mutex;
    // Serialises saves so the last save to finish writes the newest snapshot.
    QMutex saveMutex;
};
