#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

class MemChangeAdapter;

// One tile of an image-cache sheet: its data (in the subclasses), the file
// that backs it, and its lease state. Held by std::shared_ptr<Tile>.
//
// The state makes a tile exclusive: while it is taken (1), only its holder
// (or the cache's swapping step that claimed it) touches the data. Every load
// and unload of the data is booked on the owning cache's memory account.
class Tile
{
public:
    enum State : int { StateNew = 0, StateTaken = 1, StateFree = 2 };
    // What happens to the file: 0 read-only source (unload drops the data,
    // the file is kept); 1 swap file (unload writes, destruction deletes it);
    // 2 like 1, but the file is kept.
    enum FileMode : int { FileReadOnly = 0, FileSwap = 1, FileKeep = 2 };

    explicit Tile(int fileMode);
    // Deletes a swap file (mode 1) that exists.
    virtual ~Tile();

    Tile(const Tile &) = delete;
    Tile &operator=(const Tile &) = delete;

    virtual int getType() const { return m_type; }
    virtual void setType(int type) { m_type = type; }
    virtual int getState() const { return m_state.load(); }
    virtual void setState(int state) { m_state = state; }
    virtual QString getFileName() const { return m_fileName; }
    virtual void setFileName(QString name) { m_fileName = std::move(name); }
    virtual int getFileMode() const { return m_fileMode; }
    virtual void setFileMode(int mode) { m_fileMode = mode; }
    // Bytes of data held in memory, 0 when unloaded.
    virtual qint64 getMemSize() const = 0;
    // Writes the data to the file (unless the mode is 0), drops it and books
    // the freed bytes. False when no data was in memory, and when the write
    // failed: the data then stays in memory (nothing is lost).
    virtual bool unload() = 0;

    void setIndex(int column, int row)
    {
        m_column = column;
        m_row = row;
    }
    int getColumn() const { return m_column; }
    // A tile file that is missing or cannot be read leaves its tile showing
    // the sheet's background: the file is named in a warning, once per file
    // however often its tile is asked for.
    static void warnUnreadableFile(const QString &path);
    int getRow() const { return m_row; }
    // The cache sets its account when it creates the tile and clears it when
    // it drops the tile, so a holder that keeps a dropped tile books nothing.
    void setMemChangeAdapter(MemChangeAdapter *account) { m_memory = account; }
    MemChangeAdapter *getMemChangeAdapter() const { return m_memory.load(); }

    // Entries of this tile on its cache's garbage list (guarded by the cache
    // mutex), so that a request skips the list scan when there are none.
    int garbageEntries = 0;

protected:
    void bookMemory(qint64 delta);
    // Logs a read of the data by someone who does not hold the tile.
    void logNotTaken() const;

    int m_type = 0;
    std::atomic<int> m_state{StateNew};
    QString m_fileName;
    int m_fileMode = FileSwap;
    std::atomic<MemChangeAdapter *> m_memory{nullptr};
    int m_column = 0;
    int m_row = 0;
};
