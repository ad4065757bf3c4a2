/*
 * Keeps the configuration as a flat XML document in memory, with one element below the root for
 * each key, and hands out typed values from it. Construction starts with an empty document, tries
 * to load the file, and then fills in defaults or migrates the content, depending on the load
 * result. Getters look a key up through findKey and store the caller's default when it is missing;
 * setters go through the store functions. Both emit propertyChange once the mutex is released. The
 * find, store and updateLiveColors helpers do not lock, so their callers must hold the mutex.
 * Changes reach the disk only through save(), which writes a snapshot.
 */
#include "config/ConfigFileHandler.h"

#include "platform/RunEnvironment.h"
#include "config/ConfigDefaults.h"
#include "config/colorSetting.h"
#include "files/AtomicFile.h"
#include "files/XmlFiles.h"
#include "files/XmlNesting.h"
#include "platform/AppFolders.h"
#include "platform/StoredPaths.h"

#include <QDebug>
#include <QDir>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kRootName = QStringLiteral("KVO");
const QString kDocTypeName = QStringLiteral("KVOConfigFile");
const QString kVersionAttr = QStringLiteral("version");
const QString kBoolAttr = QStringLiteral("bool");
const QString kDoubleAttr = QStringLiteral("double");
const QString kLongAttr = QStringLiteral("long");
const QString kTypeAttr = QStringLiteral("type");
constexpr double kConfigVersion = 4.0;

// The data folder of the application object (ends with "/"), made private
// to the user; empty when it cannot be used.
QString dataFolder()
{
    const QString dir = runenv::dataPath();
    QString error;
    // The && order matters: an empty path is rejected before ensurePrivateFolder is asked to work
    // on it.
    if (dir.isEmpty() || !qvplatform::ensurePrivateFolder(dir, &error)) {
        qWarning().noquote() << "ConfigFileHandler: data folder not usable:" << dir << error;
        return QString();
    }
    return dir;
}

int applicationType()
{
    // The viewer edition without an application object.
    return runenv::current().appType;
}

QString applicationWebSite()
{
    const RunEnvironment &env = runenv::current();
    // Without an application object the site is an empty string, and standardTable is built with
    // that.
    return env.present ? env.webSite : QString();
}

// Keys become element names, so only names every XML parser accepts are
// stored; anything else would make the whole document unsavable.
bool isValidKey(const QString &key)
{
    if (key.isEmpty()) {
        return false;
    }
    const QChar first = key.at(0);
    // The first character has a stricter rule than the rest: "HTML-Template" passes, while
    // "3D_View" fails here and "a b" fails below on the blank. The test runs per UTF-16 unit, so
    // letters stored as surrogate pairs are refused too.
    if (!(first.isLetter() || first == QLatin1Char('_'))) {
        return false;
    }
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
    });
}

QString doubleText(double value)
{
    // Shortest text that reads back as the same double.
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

QString colorText(const QColor &c)
{
    // Writes the channels in the order parseColor expects, separated by single blanks: QColor(192,
    // 192, 255, 128) becomes "192 192 255 128".
    return QStringLiteral("%1 %2 %3 %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor parseColor(const QString &text)
{
    // Empty parts are kept so that a channel's position does not shift: in "10  30" the second
    // part is empty and reads as green 0, and 30 stays blue.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    // A hand-edited text may have fewer parts: missing channels read 0,
    // a missing alpha 255; values are clamped to 0..255.
    auto part = [&](int i, int missing) {
        // Text that is no number gives 0 from toInt. Example: "300 20" has two parts, so red is
        // clamped to 255, green is 20, blue is 0 and alpha is 255.
        return i < parts.size() ? std::clamp(parts.at(i).toInt(), 0, 255) : missing;
    };
    return QColor(part(0, 0), part(1, 0), part(2, 0), part(3, 255));
}

struct Rgba
{
    // Plain integers let the two tables be constant data; getColorSetting turns them into QColor
    // objects when it builds a set.
    int r, g, b, a;
};

// Columns "dark" and "white" of the 41 display colours.
const Rgba kDarkColors[colorSetting::colorCount] = {
    {255, 0, 0, 64},      {0, 0, 255, 64},      {0, 255, 0, 64},      {255, 255, 0, 64},
    {255, 164, 0, 64},    {255, 224, 224, 255}, {224, 224, 255, 255}, {224, 255, 224, 255},
    {255, 255, 0, 255},   {0, 0, 0, 255},       {255, 255, 255, 192}, {255, 128, 128, 192},
    {255, 0, 0, 192},     {255, 255, 255, 192}, {255, 128, 128, 192}, {128, 128, 255, 64},
    {255, 0, 0, 192},     {255, 255, 255, 192}, {255, 255, 255, 255}, {255, 0, 0, 128},
    {255, 255, 255, 128}, {0, 0, 255, 192},     {255, 255, 255, 128}, {192, 192, 192, 255},
    {0, 0, 0, 92},        {255, 0, 0, 92},      {128, 128, 128, 255}, {0, 255, 0, 64},
    {0, 0, 255, 64},      {255, 0, 255, 192},   {255, 255, 0, 192},   {0, 255, 255, 192},
    {255, 165, 0, 255},   {255, 0, 0, 64},      {0, 0, 255, 64},      {255, 0, 255, 64},
    {0, 0, 0, 64},        {0, 0, 255, 192},     {255, 0, 0, 192},     {255, 0, 255, 192},
    {255, 0, 0, 192}};
// Must keep the order of kDarkColors, because one index picks the same colour in both. Colour 10
// is at index 9: opaque black in the dark table, opaque white here. The last four entries are
// equal in both tables.
const Rgba kWhiteColors[colorSetting::colorCount] = {
    {255, 0, 0, 64},      {0, 0, 255, 64},      {0, 255, 0, 64},      {255, 255, 0, 64},
    {255, 164, 0, 64},    {255, 224, 224, 255}, {224, 224, 255, 255}, {224, 255, 224, 255},
    {255, 255, 0, 255},   {255, 255, 255, 255}, {0, 0, 0, 192},       {255, 0, 0, 192},
    {255, 0, 0, 192},     {0, 0, 0, 192},       {255, 0, 0, 192},     {0, 0, 255, 64},
    {255, 0, 0, 64},      {0, 0, 0, 192},       {0, 0, 0, 255},       {128, 128, 128, 128},
    {0, 0, 0, 128},       {0, 0, 255, 64},      {0, 0, 0, 128},       {192, 192, 192, 255},
    {0, 0, 0, 92},        {255, 0, 0, 92},      {128, 128, 128, 255}, {0, 255, 0, 64},
    {0, 0, 255, 64},      {255, 0, 255, 192},   {255, 255, 0, 192},   {0, 255, 255, 192},
    {255, 165, 0, 255},   {255, 0, 0, 64},      {0, 0, 255, 64},      {255, 0, 255, 64},
    {0, 255, 255, 64},    {0, 0, 255, 192},     {255, 0, 0, 192},     {255, 0, 255, 192},
    {255, 0, 0, 192}};

// Colours 38 to 41 follow these keys, in member order.
const char *const kVectorizerColorKeys[4] = {"Vectorizer_PointColor", "Vectorizer_SelectedPointColor",
                                             "Vectorizer_LineColor", "Vectorizer_SelectedLineColor"};
// Counted from 1 like colorSetting::color, not from 0 like the tables. Key index 2,
// "Vectorizer_LineColor", therefore belongs to colour 38 + 2 = 40.
constexpr int kFirstKeyedColor = 38;

} // namespace

std::shared_ptr<ConfigFileHandler> ConfigFileHandler::getInstance()
{
    // A function-local static is initialised once even when several threads call first, so the
    // file is loaded a single time, at the first call.
    static const std::shared_ptr<ConfigFileHandler> instance = std::make_shared<ConfigFileHandler>();
    return instance;
}

// The cast picks the QSettings constructor that takes a parent object. The functions here keep
// their values in the XML document, not in the storage of the base class.
ConfigFileHandler::ConfigFileHandler(const QString &path)
    : QSettings(static_cast<QObject *>(nullptr))
{
    if (path.isEmpty()) {
        const QString folder = dataFolder();
        // Without a usable folder the path stays empty. load() then reports Missing, the defaults
        // are set, and save() returns false, so the store works in memory only.
        filePath = folder.isEmpty() ? QString() : folder + QStringLiteral("config.xml");
    } else {
        filePath = path;
    }
    // Has to come before load(): when no file can be read, standardValues needs a document with a
    // root element to add its keys to.
    resetDocument("utf-8");

    switch (load()) {
    case LoadResult::Missing:
        qDebug().noquote() << "Error: Config file does not exist" << filePath;
        standardValues(true);
        break;
    case LoadResult::Unreadable:
        // The user's file stays as it is; this run works with the defaults.
        qWarning().noquote() << "Error: Can not open Config file" << filePath
                             << "- using defaults, the file is not overwritten";
        // Makes save() refuse to write until it is called with an explicit path, so a file that is
        // only temporarily unreadable keeps its content.
        keepFileUntouched = true;
        standardValues(false);
        break;
    case LoadResult::Corrupt:
        qWarning().noquote() << "Error: Could not set XML Content, currupt file "
                             << "ConfigFileHandler::ConfigFileHandler" << filePath;
        // The fresh document carries the current version number, so checkUpdateConfig below runs
        // none of its version steps, only the repairs at its end.
        resetDocument("utf-16");
        standardValues(true);
        checkUpdateConfig();
        break;
    case LoadResult::Loaded:
        // Migration changes the document in memory; the file on disk keeps its old content until
        // someone calls save().
        checkUpdateConfig();
        break;
    }
}

// Does not call save(), so changes made after the last save are dropped when the object goes.
ConfigFileHandler::~ConfigFileHandler() = default;

void ConfigFileHandler::resetDocument(const char *encoding)
{
    QMutexLocker lock(&mutex);
    // The index holds handles to elements of the old document. Left in place, they would send
    // later writes into a tree that is no longer saved.
    keyIndex.clear();
    document = QDomDocument(kDocTypeName);
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(QLatin1String(encoding))));
    QDomElement root = document.createElement(kRootName);
    // load() rejects a root without a version, so a document created here needs the attribute to
    // be accepted on the next start.
    root.setAttribute(kVersionAttr, doubleText(kConfigVersion));
    document.appendChild(root);
}

// Replaces the member document only on success; with the other three results it keeps what
// resetDocument made. Only the Corrupt path writes anything: a copy of the bytes it read.
ConfigFileHandler::LoadResult ConfigFileHandler::load()
{
    // What a save of this file that was killed left beside it.
    if (!filePath.isEmpty()) {
        AtomicFile::removeStaleTemporaries(filePath);
    }
    if (filePath.isEmpty() || !QFileInfo::exists(filePath)) {
        return LoadResult::Missing;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return LoadResult::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    // A read that breaks off midway counts as Unreadable, not Corrupt. Otherwise the truncated
    // bytes would fail to parse and the file would be replaced by defaults.
    if (file.error() != QFileDevice::NoError) {
        return LoadResult::Unreadable;
    }
    file.close();

    QDomDocument loaded;
    QString error;
    int line = 0;
    int column = 0;
    const bool parsed = qvdefs::setXmlContent(loaded, bytes, false, &error, &line, &column);
    const QDomElement root = loaded.documentElement();
    // Well-formed XML is not enough: the root must be KVO with a non-empty version. An empty file
    // fails here as well, since its root has no tag name.
    if (!parsed || root.tagName() != kRootName || root.attribute(kVersionAttr).isEmpty()) {
        if (!parsed) {
            qWarning().noquote() << "ConfigFileHandler: parse error" << error << "line" << line << "column" << column;
        }
        // The file is replaced by defaults next; keep what was there.
        const QString backup = filePath + QStringLiteral(".corrupt");
        QString backupError;
        if (AtomicFile::writeFile(backup, bytes, &backupError)) {
            qDebug().noquote() << "ConfigFileHandler: unusable config kept as" << backup;
        } else {
            qWarning().noquote() << "ConfigFileHandler: can not keep unusable config:" << backupError;
        }
        return LoadResult::Corrupt;
    }
    // Locked only for the swap, after reading and parsing are done. The index is cleared together
    // with it, because its entries point into the previous document.
    QMutexLocker lock(&mutex);
    keyIndex.clear();
    document = loaded;
    return LoadResult::Loaded;
}

// Expects the mutex to be held, although it is const: a lookup also writes to keyIndex.
QDomElement ConfigFileHandler::findKey(const QString &key) const
{
    const auto known = keyIndex.constFind(key);
    if (known != keyIndex.constEnd()) {
        return known.value();
    }
    // The first element of the name counts, as it always has.
    const QDomElement e = document.documentElement().firstChildElement(key);
    // A miss is remembered too, as a null element. Any code that adds an element must therefore
    // update or remove the entry, or the key would go on looking absent.
    keyIndex.insert(key, e);
    return e;
}

QDomElement ConfigFileHandler::findOrCreateKey(const QString &key)
{
    QDomElement e = findKey(key);
    if (e.isNull()) {
        e = document.createElement(key);
        document.documentElement().appendChild(e);
        // Overwrites the null entry that findKey has just cached. Without this, the next store
        // would create a second element of the same name, and readers would still see the key as
        // missing.
        keyIndex.insert(key, e);
    }
    return e;
}

// Every text and attribute goes through qvdefs::xmlSafeText: a value with a
// control character would be saved as a file no XML reader takes (the whole
// configuration would be lost on the next start).
void ConfigFileHandler::storeAttribute(const QString &key, const QString &attribute, const QString &value)
{
    // Sets just the named attribute. Other attributes and the children of an existing element stay
    // as they are.
    findOrCreateKey(key).setAttribute(attribute, qvdefs::xmlSafeText(value));
}

void ConfigFileHandler::storeText(const QString &key, const QString &value)
{
    const QString text = qvdefs::xmlSafeText(value);
    QDomElement e = findOrCreateKey(key);
    // The parser drops text that is only white space (a blank or tab field
    // separator would read back empty); a CDATA section keeps it.
    const bool spaceOnly = !text.isEmpty() && text.trimmed().isEmpty();
    // A single blank goes into a CDATA section; "a b" and the empty string become ordinary text
    // nodes.
    const QDomNode node = spaceOnly ? QDomNode(document.createCDATASection(text))
                                    : QDomNode(document.createTextNode(text));
    // The old text has to be replaced, because text() joins all child texts: storing "b" after "a"
    // by appending would read back as "ab".
    if (!e.hasChildNodes()) {
        e.appendChild(node);
    } else {
        e.replaceChild(node, e.firstChild());
    }
}

// Removes the old element and builds a new one, so a shorter list leaves no strings behind; the
// key moves to the end of the document. An empty list still leaves an element, so the key counts
// as present and the getter returns an empty list, not its default.
void ConfigFileHandler::storeStringList(const QString &key, const QStringList &value)
{
    QDomElement old = findKey(key);
    if (!old.isNull()) {
        old.parentNode().removeChild(old);
    }
    QDomElement e = document.createElement(key);
    e.setAttribute(kTypeAttr, QStringLiteral("stringlist"));
    for (const QString &s : value) {
        QDomElement item = document.createElement(QStringLiteral("string"));
        item.appendChild(document.createTextNode(qvdefs::xmlSafeText(s)));
        e.appendChild(item);
    }
    document.documentElement().appendChild(e);
    // Another element of the same name (a hand-edited file) may come first
    // now: the next lookup finds out.
    keyIndex.remove(key);
}

// Rebuilds the element as storeStringList does. Values are written through toString(), so their
// types are lost: a number 5 comes back from getQVariantMap as the string "5". Entries are written
// in key order, as QMap iterates.
void ConfigFileHandler::storeVariantMap(const QString &key, const QMap<QString, QVariant> &value)
{
    QDomElement old = findKey(key);
    if (!old.isNull()) {
        old.parentNode().removeChild(old);
    }
    QDomElement e = document.createElement(key);
    e.setAttribute(kTypeAttr, QStringLiteral("variantmap"));
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        QDomElement item = document.createElement(QStringLiteral("item"));
        QDomElement k = document.createElement(QStringLiteral("key"));
        k.appendChild(document.createTextNode(qvdefs::xmlSafeText(it.key())));
        QDomElement v = document.createElement(QStringLiteral("value"));
        v.appendChild(document.createTextNode(qvdefs::xmlSafeText(it.value().toString())));
        item.appendChild(k);
        item.appendChild(v);
        e.appendChild(item);
    }
    document.documentElement().appendChild(e);
    keyIndex.remove(key);
}

// Writes into the colour sets that getColorSetting has already handed out, so holders of these
// shared objects see the new colour without asking again. Other keys match nothing, and a set not
// built yet is skipped.
void ConfigFileHandler::updateLiveColors(const QString &key, const QColor &value)
{
    for (int i = 0; i < 4; ++i) {
        if (key == QLatin1String(kVectorizerColorKeys[i])) {
            for (colorSetting *set : {darkBackgroundColors.get(), lightBackgroundColors.get()}) {
                if (set) {
                    *set->color(kFirstKeyedColor + i) = value;
                }
            }
            return;
        }
    }
}

// ---- getters ---------------------------------------------------------------
// A missing key gets the caller's default under the same lock that found it
// missing, so a value another thread stores meanwhile is never overwritten.

bool ConfigFileHandler::getBool(QString key, bool def)
{
    // A key that cannot be stored just yields the default; nothing is written and no signal is
    // sent.
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            // Any non-zero number is true. An element without this attribute, or with text such as
            // "true", gives 0 and so false; the caller's default applies only when the element
            // itself is missing.
            return e.attribute(kBoolAttr).toLongLong() != 0;
        }
        storeAttribute(key, kBoolAttr, def ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Emitted outside the inner block, where the lock has ended. Reading a missing key thus counts
    // as a change for receivers, since the default is now part of the document.
    emit propertyChange(key, QVariant(def));
    return def;
}

double ConfigFileHandler::getDouble(QString key, double def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            // An element without a readable number gives 0.0, not def.
            return e.attribute(kDoubleAttr).toDouble();
        }
        storeAttribute(key, kDoubleAttr, doubleText(def));
    }
    emit propertyChange(key, QVariant(def));
    return def;
}

qint64 ConfigFileHandler::getLong(QString key, qint64 def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            return e.attribute(kLongAttr).toLongLong();
        }
        storeAttribute(key, kLongAttr, QString::number(def));
    }
    emit propertyChange(key, QVariant(static_cast<qlonglong>(def)));
    return def;
}

QColor ConfigFileHandler::getQColor(QString key, QColor def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            return parseColor(e.text());
        }
        storeText(key, colorText(def));
        // The default becomes the stored colour, so sets already built must show it too, just as
        // after setQColor.
        updateLiveColors(key, def);
    }
    emit propertyChange(key, QVariant(def));
    return def;
}

QString ConfigFileHandler::getQString(QString key, QString def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            // An element that exists but is empty returns an empty string, not def; callers that
            // need a value have to test for it, as checkUpdateConfig does for HTML-Template.
            return e.text();
        }
        storeText(key, def);
    }
    qDebug().noquote() << "cannot read in config" << key;
    emit propertyChange(key, QVariant(def));
    return def;
}

QStringList ConfigFileHandler::getQStringList(QString key, QStringList def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            QStringList list;
            // Searches all levels below the element; storeStringList writes its entries on one
            // level, so they come back in list order.
            const QDomNodeList strings = e.elementsByTagName(QStringLiteral("string"));
            for (int i = 0; i < strings.size(); ++i) {
                list << strings.at(i).toElement().text();
            }
            return list;
        }
        storeStringList(key, def);
    }
    qDebug().noquote() << " Name: " << key << " .... not found";
    emit propertyChange(key, QVariant(def));
    return def;
}

QMap<QString, QVariant> ConfigFileHandler::getQVariantMap(QString key, QMap<QString, QVariant> def)
{
    if (!isValidKey(key)) {
        return def;
    }
    {
        QMutexLocker lock(&mutex);
        const QDomElement e = findKey(key);
        if (!e.isNull()) {
            QMap<QString, QVariant> map;
            const QDomNodeList items = e.elementsByTagName(QStringLiteral("item"));
            for (int i = 0; i < items.size(); ++i) {
                const QDomElement item = items.at(i).toElement();
                // If an item key occurs twice, the later one wins, because insert replaces the
                // earlier value. Values always come back as strings.
                map.insert(item.firstChildElement(QStringLiteral("key")).text(),
                           QVariant(item.firstChildElement(QStringLiteral("value")).text()));
            }
            return map;
        }
        storeVariantMap(key, def);
    }
    qDebug().noquote() << " Name: " << key << " .... not found";
    emit propertyChange(key, QVariant(def));
    return def;
}

// ---- setters ---------------------------------------------------------------
// Each changes the document under the lock and announces the change after
// releasing it, so receivers may call back into the store.

#define KV_CONFIG_CHECK_KEY(key)                                                                \
    if (!isValidKey(key)) {                                                                     \
        qWarning().noquote() << "ConfigFileHandler: refused key that is no XML name:" << (key); \
        return;                                                                                 \
    }

void ConfigFileHandler::setBool(QString key, bool value)
{
    // The macro contains a return, so a refused key leaves the setter here, before the lock and
    // without a signal.
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeAttribute(key, kBoolAttr, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Sent on each call, even when the new value equals the old one.
    emit propertyChange(key, QVariant(value));
}

void ConfigFileHandler::setDouble(QString key, double value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeAttribute(key, kDoubleAttr, doubleText(value));
    }
    emit propertyChange(key, QVariant(value));
}

void ConfigFileHandler::setLong(QString key, qint64 value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeAttribute(key, kLongAttr, QString::number(value));
    }
    emit propertyChange(key, QVariant(static_cast<qlonglong>(value)));
}

void ConfigFileHandler::setQColor(QString key, QColor value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeText(key, colorText(value));
        // Done under the same lock as the store, so the document and the live sets change
        // together.
        updateLiveColors(key, value);
    }
    emit propertyChange(key, QVariant(value));
}

void ConfigFileHandler::setQString(QString key, QString value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeText(key, value);
    }
    emit propertyChange(key, QVariant(value));
}

void ConfigFileHandler::setQStringList(QString key, QStringList value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeStringList(key, value);
    }
    emit propertyChange(key, QVariant(value));
}

void ConfigFileHandler::setQVariantMap(QString key, QMap<QString, QVariant> value)
{
    KV_CONFIG_CHECK_KEY(key)
    {
        QMutexLocker lock(&mutex);
        storeVariantMap(key, value);
    }
    emit propertyChange(key, QVariant(value));
}

#undef KV_CONFIG_CHECK_KEY

// ---- wait flags, colour sets -----------------------------------------------

bool ConfigFileHandler::getWaitFlag(quint64 mask)
{
    // True if at least one bit of the mask is set: with 6 stored, mask 12 gives 4 and so true,
    // while mask 1 gives false. A missing key is created with 0.
    return (static_cast<quint64>(getLong(QStringLiteral("WaitFlags"), 0)) & mask) != 0;
}

void ConfigFileHandler::setWaitFlag(quint64 mask, bool on)
{
    qDebug().noquote() << "Update WaitFlag: " << mask << " " << on;
    const QString key = QStringLiteral("WaitFlags");
    qint64 value = 0;
    {
        // One read-modify-write: a concurrent change of another bit survives.
        QMutexLocker lock(&mutex);
        // Reads the element directly instead of through getLong, which takes the mutex itself and
        // may emit.
        const QDomElement e = findKey(key);
        const quint64 old = e.isNull() ? 0 : static_cast<quint64>(e.attribute(kLongAttr).toLongLong());
        // With 5 stored, switching mask 2 on gives 7, and switching mask 4 off gives 1. The casts
        // keep all 64 bits; with the top bit set the number is stored as negative text and
        // converts back to the same bits.
        value = static_cast<qint64>(on ? (old | mask) : (old & ~mask));
        storeAttribute(key, kLongAttr, QString::number(value));
    }
    emit propertyChange(key, QVariant(static_cast<qlonglong>(value)));
}

std::shared_ptr<colorSetting> ConfigFileHandler::getColorSetting(bool darkBackground)
{
    auto build = [this](bool light) {
        auto set = std::make_shared<colorSetting>();
        set->lightBackground = light;
        const Rgba *table = light ? kWhiteColors : kDarkColors;
        // Colours count from 1 and the table from 0, hence i - 1 below.
        for (int i = 1; i <= colorSetting::colorCount; ++i) {
            const Rgba &c = table[i - 1];
            *set->color(i) = QColor(c.r, c.g, c.b, c.a);
        }
        for (int i = 0; i < 4; ++i) {
            // The table colour set above serves as the default, so a configured value replaces it
            // and a missing key is created from it. Both sets read the same keys and so get the
            // same four colours.
            const int number = kFirstKeyedColor + i;
            *set->color(number) = getQColor(QLatin1String(kVectorizerColorKeys[i]), *set->color(number));
        }
        return set;
    };

    bool needDark = false;
    bool needLight = false;
    {
        QMutexLocker lock(&mutex);
        needDark = !darkBackgroundColors;
        needLight = !lightBackgroundColors;
    }
    // Built without the lock: reading the keys may store defaults and emit.
    std::shared_ptr<colorSetting> dark = needDark ? build(false) : nullptr;
    std::shared_ptr<colorSetting> light = needLight ? build(true) : nullptr;

    // Checks again, because another thread may have installed a set meanwhile. The first one stays
    // and the extra one is dropped, so callers share one object per background and
    // updateLiveColors reaches it.
    QMutexLocker lock(&mutex);
    if (!darkBackgroundColors && dark) {
        darkBackgroundColors = dark;
    }
    if (!lightBackgroundColors && light) {
        lightBackgroundColors = light;
    }
    return darkBackground ? darkBackgroundColors : lightBackgroundColors;
}

// ---- file ------------------------------------------------------------------

bool ConfigFileHandler::save(QString path)
{
    // Held for the whole save, so two saves cannot overlap and an older snapshot cannot overwrite
    // a newer one. It is taken before mutex; any code that needs both must keep this order.
    QMutexLocker saveLock(&saveMutex);
    QDomDocument snapshot;
    QString target;
    {
        QMutexLocker lock(&mutex);
        // An explicit path becomes the target of later saves as well, and it lifts the block set
        // after an unreadable file.
        if (!path.isEmpty()) {
            filePath = path;
            keepFileUntouched = false;
        }
        // Cleared before the two early returns, so a save refused there returns false with
        // lastSaveError() at 0.
        saveError = 0;
        if (filePath.isEmpty()) {
            return false;
        }
        if (keepFileUntouched) {
            qWarning().noquote() << "ConfigFileHandler: not saved, the unreadable file is left alone:" << filePath;
            return false;
        }
        target = filePath;
        // Copying a QDomDocument shares its nodes, so a deep clone is needed. The file can then be
        // written without the mutex while other threads go on changing the original.
        snapshot = document.cloneNode(true).toDocument();
    }
    int error = 0;
    const bool saved = qvdefs::saveDomToFile(snapshot, target, 2, &error);
    QMutexLocker lock(&mutex);
    saveError = saved ? 0 : error;
    return saved;
}

int ConfigFileHandler::lastSaveError() const
{
    QMutexLocker lock(&mutex);
    return saveError;
}

QString ConfigFileHandler::getFilePath() const
{
    QMutexLocker lock(&mutex);
    return filePath;
}

bool ConfigFileHandler::isFileLeftAlone() const
{
    QMutexLocker lock(&mutex);
    return keepFileUntouched;
}

QString ConfigFileHandler::toXmlString() const
{
    QMutexLocker lock(&mutex);
    return document.toString(2);
}

// ---- defaults, migration, units ---------------------------------------------

namespace {

void applyValue(ConfigFileHandler &store, const ConfigDefault &d)
{
    // The variant's type picks the setter and with it the place where the value is kept. A plain
    // int would fall to the default branch and be stored as text, and getLong, which looks for the
    // attribute, would then read 0. Whole numbers in the tables must therefore be qlonglong.
    switch (d.value.userType()) {
    case QMetaType::Bool:
        store.setBool(d.key, d.value.toBool());
        break;
    case QMetaType::Double:
        store.setDouble(d.key, d.value.toDouble());
        break;
    case QMetaType::LongLong:
        store.setLong(d.key, d.value.toLongLong());
        break;
    case QMetaType::QColor:
        store.setQColor(d.key, d.value.value<QColor>());
        break;
    case QMetaType::QStringList:
        store.setQStringList(d.key, d.value.toStringList());
        break;
    case QMetaType::QVariantMap:
        store.setQVariantMap(d.key, d.value.toMap());
        break;
    default:
        store.setQString(d.key, d.value.toString());
        break;
    }
}

} // namespace

void ConfigFileHandler::standardValues(bool save)
{
    // Overwrites the keys of the table and leaves other keys of the document alone. Each key takes
    // the lock and emits propertyChange separately, so call this without holding the mutex.
    for (const ConfigDefault &d : ConfigDefaults::standardTable(applicationType(), applicationWebSite())) {
        applyValue(*this, d);
    }
    if (save) {
        // The parameter hides the method of the same name, so this-> is required.
        this->save();
        qDebug().noquote() << "Save Config XML to: " << getFilePath();
    }
}

bool ConfigFileHandler::checkUpdateConfig()
{
    double version = 0.0;
    {
        QMutexLocker lock(&mutex);
        bool ok = false;
        version = document.documentElement().attribute(kVersionAttr, doubleText(kConfigVersion)).toDouble(&ok);
        // A version that is no number counts as 0.0, so all the steps below run.
        if (!ok) {
            version = 0.0;
        }
    }

    bool updated = false;
    // The steps are separate ifs in rising order, so an old file passes through each one it lacks.
    // A file of version 3.5 skips this step and the next, then runs those for 3.6, 3.7 and 4.0. A
    // step overwrites its keys even if they hold values.
    if (version < 3.01) {
        qDebug().noquote() << "Update Config File to version 3.01";
        setQStringList(QStringLiteral("RegisterSphereDiameter"),
                       {QStringLiteral("0.060"), QStringLiteral("0.100"), QStringLiteral("0.140"),
                        QStringLiteral("0.145"), QStringLiteral("0.200")});
        setQStringList(QStringLiteral("RegisterSphereDiameterActive"),
                       {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                        QStringLiteral("0")});
        setDouble(QStringLiteral("RegisterScanPointStd"), 0.0025);
        setLong(QStringLiteral("RegisterC2CPointsPerScan"), 5000);
        setDouble(QStringLiteral("RegisterC2CScanOverlap"), 30.0);
        updated = true;
    }
    if (version < 3.5) {
        setDouble(QStringLiteral("RegisterPointStd"), 0.025);
        setDouble(QStringLiteral("RegisterAutoAssignMaxDistance"), 0.1);
        setDouble(QStringLiteral("ZoomSpeed"), 0.25);
    }
    if (version < 3.6) {
        setBool(QStringLiteral("KVOOverViewGrid"), false);
    }
    if (version < 3.7) {
        setBool(QStringLiteral("ConnectCADQuarvind"), true);
        setBool(QStringLiteral("ConnectCADFlexi"), false);
        setBool(QStringLiteral("ConnectCADSema"), false);
    }
    if (version < 4.0) {
        setQColor(QStringLiteral("Mesh3D_General"), QColor(192, 192, 255, 128));
        setQStringList(QStringLiteral("Point3DTextDisplay"),
                       {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    }

    // Repairs on every start.
    if (getQString(QStringLiteral("HTML-Template"), QString()).isEmpty()) {
        // Covers both cases: a missing key was just created empty by the getter, and an existing
        // one may be empty.
        setQString(QStringLiteral("HTML-Template"), QStringLiteral("Quarvind.html"));
    }
    const qint64 timeout = getLong(QStringLiteral("ConnectionTimeOut"), 5);
    // Caps the value at 30: 45 becomes 30, 10 stays, and a missing key ends up as 5.
    setLong(QStringLiteral("ConnectionTimeOut"), std::min<qint64>(timeout, 30));

    QStringList recent = getQStringList(QStringLiteral("RecentOpenedQVP"), QStringList());
    for (QString &entry : recent) {
        // The loop takes entries by reference, so the list is changed in place before it is stored
        // again.
        entry = qvplatform::foreignSeparatorsTurned(entry);
    }
    setQStringList(QStringLiteral("RecentOpenedQVP"), recent);

    QMap<QString, QVariant> layers = getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    // An empty map is treated like a missing one, so after this there is at least one layer entry.
    if (layers.isEmpty()) {
        layers.insert(QStringLiteral("QuarvindLayer"), QStringLiteral("#c0ff00ff"));
        setQVariantMap(QStringLiteral("GeneralLayers2Colors"), layers);
    }

    {
        QMutexLocker lock(&mutex);
        // Set last, after all steps have run. Once saved, it keeps the next start from running
        // them again and overwriting what the user has changed since. It writes to the document
        // directly, so it takes the lock itself and no signal is sent.
        document.documentElement().setAttribute(kVersionAttr, doubleText(kConfigVersion));
    }
    return updated;
}

void ConfigFileHandler::changeStandardUnits2Imperial(bool save)
{
    // Replaces just the keys listed in the imperial table, through the same setters as the
    // defaults; the rest of the configuration keeps its values.
    for (const ConfigDefault &d : ConfigDefaults::imperialTable(applicationType())) {
        applyValue(*this, d);
    }
    if (save) {
        this->save();
        qDebug().noquote() << "Save Config XML to: " << getFilePath();
    }
}
