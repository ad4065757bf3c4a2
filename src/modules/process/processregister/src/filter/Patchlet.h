#pragma once

#include <QList>
#include <QPair>
#include <QVector>
#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class Patchlet;

// The neighbours of a patch: a set of patches walked in the order they were
// added, so that merge choices do not depend on where patches lie in memory.
// Small sets are searched in place; large ones keep an index by address for
// lookups only. Removed entries of an indexed set leave a gap until enough
// gaps gather to close them.
class PatchletNeighbours
{
public:
    using Item = std::shared_ptr<Patchlet>;

    class const_iterator
    {
    public:
        const_iterator(const std::vector<Item> &items, std::size_t at) : m_items(&items), m_at(at) { skip(); }
        const Item &operator*() const { return (*m_items)[m_at]; }
        const Item *operator->() const { return &(*m_items)[m_at]; }
        const_iterator &operator++()
        {
            ++m_at;
            skip();
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        void skip()
        {
            while (m_at < m_items->size() && !(*m_items)[m_at]) {
                ++m_at;
            }
        }
        const std::vector<Item> *m_items;
        std::size_t m_at;
    };

    // False when the patch is already there (or null).
    bool insert(const Item &patch);
    // False when the patch is not there.
    bool remove(const Patchlet *patch);
    bool contains(const Patchlet *patch) const;
    std::size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }
    void clear();
    // The patches in order.
    QList<Item> values() const;

    const_iterator begin() const { return const_iterator(m_items, 0); }
    const_iterator end() const { return const_iterator(m_items, m_items.size()); }

private:
    // Sets up to this size are searched in place and close gaps at once.
    static constexpr std::size_t kLinearLimit = 24;

    std::ptrdiff_t find(const Patchlet *patch) const;
    void compact();

    std::vector<Item> m_items; // in insertion order; null where removed
    std::unordered_map<const Patchlet *, std::size_t> m_index; // used once the set outgrew kLinearLimit
    bool m_indexed = false;
    std::size_t m_live = 0;
};

// A plane patch of a scan panorama: superpixel cells of one icosphere face
// direction (or of adjacent ones, after merging) that touch each other in the
// superpixel grid. Always held by std::shared_ptr. The neighbour sets of a
// graph refer to each other, so a graph keeps itself alive until
// releasePatchletGraph cuts its links.
class Patchlet : public std::enable_shared_from_this<Patchlet>
{
public:
    // Face index of the patch: the label of its first cell, kept when other
    // patches are merged into it.
    int id = -1;
    // Superpixel cells (row, column) of the patch.
    QList<QPair<int, int>> cells;
    // Mean point and mean unit normal of each cell, in the order of cells;
    // in one block each, not one allocation per entry.
    QVector<cv::Vec3d> points;
    QVector<cv::Vec3d> normals;
    // The patches touching this one in the grid; never the patch itself.
    PatchletNeighbours neighbours;
    // Estimated area of the covered surface (square units of the points).
    double area = 0.0;
    // Edge of the cells in panorama pixels.
    int superPixelSize = 5;
};

// Merges from into into: from's cells, points and normals follow into's own,
// from's neighbours become into's, every neighbour of from points to into
// instead, and from is left without neighbours (the caller drops it from its
// graph). Always true.
bool mergePatchlets(const std::shared_ptr<Patchlet> &into, const std::shared_ptr<Patchlet> &from);

// Cuts every neighbour link of the patches, so that the patches end when the
// last list holding them goes. Cells, points, normals and areas stay.
void releasePatchletGraph(const QList<std::shared_ptr<Patchlet>> &graph);
