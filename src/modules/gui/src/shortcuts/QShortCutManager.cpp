/*
 * Keeps one process-wide table of named commands and their keys, and writes keys chosen by the
 * user back to the configuration. The constructor loads the stored map once; each registration
 * then looks up the object's name in it and, on a hit, goes through setShortCut, the same path a
 * new key from the user takes. The map also holds names without a registered object, so a key can
 * be stored before its command exists. Registered objects are not owned: their destroyed() signal
 * removes them from the tables.
 */
#include "shortcuts/QShortCutManager.h"

#include "config/ConfigFileHandler.h"

#include <QAction>
#include <QShortcut>

namespace {

const QString kShortCutsKey = QStringLiteral("ShortCuts");

std::shared_ptr<QShortCutManager> &slot()
{
    // Created empty on first use. Releasing drops only this reference, so a caller that still
    // holds the pointer keeps the old manager alive, and the next getInstance starts with empty
    // registration tables.
    static std::shared_ptr<QShortCutManager> instance;
    return instance;
}

} // namespace

std::shared_ptr<QShortCutManager> QShortCutManager::getInstance()
{
    auto &instance = slot();
    if (!instance) {
        // The constructor is private, so std::make_shared could not reach it.
        instance.reset(new QShortCutManager);
    }
    return instance;
}

void QShortCutManager::releaseInstance()
{
    slot().reset();
}

QShortCutManager::QShortCutManager()
{
    // Neither step touches registered objects, as there are none yet; stored keys reach them one
    // by one in addAction and addShortcut.
    addDefaultShortCuts();
    storedShortCuts = ConfigFileHandler::getInstance()->getQVariantMap(kShortCutsKey, QVariantMap());
}

QShortCutManager::~QShortCutManager()
{
    // Objects that outlive the registry must not call back into it.
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        // The connected lambdas use the hashes, which are destroyed before the QObject base would
        // cut the connections by itself.
        disconnect(it.key(), nullptr, this, nullptr);
    }
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
    }
}

void QShortCutManager::addDefaultShortCuts()
{
    const struct {
        const char *name;
        const char *label;
        QKeySequence key;
    } rows[] = {
        {"SelectionToClipboard", QT_TR_NOOP("Set selected into Clipboard"), QKeySequence(Qt::CTRL + Qt::Key_C)},
        {"toggleFullscreen", QT_TR_NOOP("Switch between Fullscreen mode"), QKeySequence(Qt::Key_F11)},
        {"saveScreenshot", QT_TR_NOOP("Save a screenshot"), QKeySequence(Qt::Key_F12)},
        {"fitInView", QT_TR_NOOP("Fit visible area into the view"), QKeySequence(Qt::Key_H)},
        {"Undo", QT_TR_NOOP("Undo Vectorizer changes"), QKeySequence(QKeySequence::Undo)},
        {"CancelAction", QT_TR_NOOP("Cancel the current action"), QKeySequence(Qt::Key_Escape)},
        {"TileBorderView", QT_TR_NOOP("Switch between tile border visibility"), QKeySequence(Qt::Key_B)},
        {"ScanPositionVisibility", QT_TR_NOOP("Toggle scan position visibility"), QKeySequence(Qt::Key_P)},
        {"TileVisibility", QT_TR_NOOP("Toggle tile visibility"), QKeySequence(Qt::Key_T)},
        {"LayoutVisibility", QT_TR_NOOP("Toggle layout/section visibility"), QKeySequence(Qt::Key_L)},
        {"DeleteElement", QT_TR_NOOP("Delete selected elements"), QKeySequence(Qt::Key_Delete)},
        {"HideElement", QT_TR_NOOP("Hide selected elements"), QKeySequence(Qt::CTRL + Qt::Key_H)},
        {"SelectAllElements", QT_TR_NOOP("Select all elements"), QKeySequence(Qt::CTRL + Qt::Key_A)},
        {"GridVisibility", QT_TR_NOOP("Toggle visibility grid"), QKeySequence(Qt::Key_G)},
        {"Antialiasing", QT_TR_NOOP("Toggle antialiasing"), QKeySequence(Qt::Key_A)},
        {"MoveUpwards", QT_TR_NOOP("Move view upwards"), QKeySequence(Qt::Key_Plus)},
        {"MoveDownwards", QT_TR_NOOP("Move view downwards"), QKeySequence(Qt::Key_Minus)},
        {"MoveForwards", QT_TR_NOOP("Move view to the front"), QKeySequence(Qt::CTRL + Qt::Key_Up)},
        {"MoveBackwards", QT_TR_NOOP("Move view to the back"), QKeySequence(Qt::CTRL + Qt::Key_Down)},
        {"MoveLeft", QT_TR_NOOP("Move view to the left"), QKeySequence(Qt::CTRL + Qt::Key_Left)},
        {"MoveRight", QT_TR_NOOP("Move view to the right"), QKeySequence(Qt::CTRL + Qt::Key_Right)},
    };
    // Labels are translated here, in the language active at construction; the rows hold only the
    // marked source texts. The hash is keyed by sequence, so of two rows with the same key only
    // the later would remain.
    for (const auto &row : rows) {
        defaultShortCuts.insert(row.key, {QString::fromLatin1(row.name), tr(row.label)});
    }
    // Taken by the viewers' input fields; never listed.
    defaultShortCuts.insert(QKeySequence(Qt::Key_Return), {QStringLiteral("AcceptInput"), QString()});
}

bool QShortCutManager::addAction(QAction *action, ShortCutFlags flags)
{
    // A second registration is refused and leaves the flags of the first one in force.
    if (!action || actions.contains(action)) {
        return false;
    }
    // The pointer is kept only as the key: when destroyed() comes the action
    // is half destroyed and must not be cast back to its class.
    connect(action, &QObject::destroyed, this, [this, action] { actions.remove(action); });
    actions.insert(action, flags);
    // Must follow the insert, because setShortCut finds the action through the table. The object
    // name has to be set before registration, since the stored key is looked up only at this
    // point.
    applyStored(action->objectName());
    return true;
}

bool QShortCutManager::addShortcut(QShortcut *shortcut, ShortCutFlags flags)
{
    if (!shortcut || shortcuts.contains(shortcut)) {
        return false;
    }
    connect(shortcut, &QObject::destroyed, this, [this, shortcut] { shortcuts.remove(shortcut); });
    shortcuts.insert(shortcut, flags);
    applyStored(shortcut->objectName());
    return true;
}

// A stored empty text counts as a hit and yields an empty sequence, so a command whose key was
// cleared loses its built-in key again when it is registered.
void QShortCutManager::applyStored(const QString &name)
{
    const auto it = storedShortCuts.constFind(name);
    if (it != storedShortCuts.constEnd()) {
        setShortCut(name, QKeySequence(it.value().toString(), QKeySequence::PortableText));
    }
}

bool QShortCutManager::setShortCut(const QString &name, const QKeySequence &sequence)
{
    // Stored before the search, so the key is kept even when the result is false, and is applied
    // once an object of that name registers.
    storedShortCuts.insert(name, sequence.toString(QKeySequence::PortableText));
    ConfigFileHandler::getInstance()->setQVariantMap(kShortCutsKey, storedShortCuts);
    // Actions are searched before free-standing shortcuts and the first match ends the search, so
    // names have to be unique across both tables.
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        if (it.key()->objectName() == name) {
            it.key()->setShortcut(sequence);
            return true;
        }
    }
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        if (it.key()->objectName() == name) {
            it.key()->setKey(sequence);
            return true;
        }
    }
    return false;
}

// Compares whole sequences: "Ctrl+K" does not match a command on "Ctrl+K, Ctrl+C". Registered
// objects are asked for their present key, so a key the user has moved away from is free again,
// while the fixed table still blocks its own.
QString QShortCutManager::getShortCutOwner(const QKeySequence &sequence) const
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        if (it.key()->key() == sequence) {
            return it.key()->objectName();
        }
    }
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        if (it.key()->shortcut() == sequence) {
            return it.key()->objectName();
        }
    }
    const auto builtIn = defaultShortCuts.constFind(sequence);
    return builtIn != defaultShortCuts.constEnd() ? builtIn.value().first : QString();
}

// The caller gets its own copy to iterate, undisturbed by later registrations; the copy does not
// keep the objects alive.
QHash<QAction *, ShortCutFlags> QShortCutManager::getActions() const
{
    return actions;
}

QHash<QShortcut *, ShortCutFlags> QShortCutManager::getShortcuts() const
{
    return shortcuts;
}

QShortCutManager::DefaultShortCuts QShortCutManager::getDefaultShortCuts() const
{
    return defaultShortCuts;
}

QVariantMap QShortCutManager::getStoredShortCuts() const
{
    return storedShortCuts;
}

