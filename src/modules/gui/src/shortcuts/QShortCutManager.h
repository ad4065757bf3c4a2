#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>

class QAction;
class QShortcut;

// Whether a registered command is listed in the shortcut editor and whether
// the user may give it a new key. Callers elsewhere pass both as one 16-bit
// word: the low byte is `visible`, the high byte `editable` (0x0101 both).
struct ShortCutFlags {
    bool visible = true;
    bool editable = true;

    ShortCutFlags() = default;
    ShortCutFlags(bool isVisible, bool isEditable)
        : visible(isVisible)
        , editable(isEditable)
    {
    }
    // NOLINTNEXTLINE(google-explicit-constructor): the word form is the common one.
    ShortCutFlags(int word)
        : visible((word & 0xff) != 0)
        , editable(((word >> 8) & 0xff) != 0)
    {
    }
};

// The registry of user-configurable keyboard shortcuts. Actions and
// free-standing shortcuts are registered under their object names; keys the
// user chose are kept in the configuration ("ShortCuts", portable text) and
// applied at registration. A fixed table of keys that the viewers handle
// themselves counts as taken but cannot be changed.
class QShortCutManager : public QObject
{
    Q_OBJECT
public:
    using DefaultShortCuts = QHash<QKeySequence, QPair<QString, QString>>;

    static std::shared_ptr<QShortCutManager> getInstance();
    // Drops the instance (at exit, and in tests to read the configuration again).
    static void releaseInstance();

    ~QShortCutManager() override;

    bool addAction(QAction *action, ShortCutFlags flags);
    bool addShortcut(QShortcut *shortcut, ShortCutFlags flags);

    // Stores the key for the name in the configuration and applies it to the
    // registered object of that name; false when no object carries the name.
    bool setShortCut(const QString &name, const QKeySequence &sequence);
    // Name of the command that already uses the sequence, else empty.
    QString getShortCutOwner(const QKeySequence &sequence) const;

    QHash<QAction *, ShortCutFlags> getActions() const;
    QHash<QShortcut *, ShortCutFlags> getShortcuts() const;
    DefaultShortCuts getDefaultShortCuts() const;
    QVariantMap getStoredShortCuts() const;

private:
    QShortCutManager();
    void addDefaultShortCuts();
    void applyStored(const QString &name);

    QHash<QShortcut *, ShortCutFlags> shortcuts;
    QHash<QAction *, ShortCutFlags> actions;
    DefaultShortCuts defaultShortCuts;
    QVariantMap storedShortCuts;
};
