#include "filter/Patchlet.h"

#include <algorithm>
#include <utility>

bool PatchletNeighbours::insert(const Item &patch)
{
    if (!patch || find(patch.get()) >= 0) {
        return false;
    }
    if (m_indexed) {
        m_index.emplace(patch.get(), m_items.size());
    }
    m_items.push_back(patch);
    ++m_live;
    if (!m_indexed && m_items.size() > kLinearLimit) {
        m_indexed = true;
        m_index.reserve(m_items.size() * 2);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            m_index.emplace(m_items[i].get(), i);
        }
    }
    return true;
}

bool PatchletNeighbours::remove(const Patchlet *patch)
{
    const std::ptrdiff_t at = find(patch);
    if (at < 0) {
        return false;
    }
    --m_live;
    if (!m_indexed) {
        m_items.erase(m_items.begin() + at);
        return true;
    }
    m_items[std::size_t(at)].reset();
    m_index.erase(patch);
    const std::size_t gaps = m_items.size() - m_live;
    if (gaps > kLinearLimit && gaps > m_live) {
        compact();
    }
    return true;
}

bool PatchletNeighbours::contains(const Patchlet *patch) const
{
    return find(patch) >= 0;
}

void PatchletNeighbours::clear()
{
    // Moved out first: releasing a patch may end it, and with it a set that
    // refers back here.
    std::vector<Item> items;
    items.swap(m_items);
    m_index.clear();
    m_indexed = false;
    m_live = 0;
}

QList<PatchletNeighbours::Item> PatchletNeighbours::values() const
{
    QList<Item> list;
    list.reserve(int(m_live));
    for (const Item &item : *this) {
        list.append(item);
    }
    return list;
}

std::ptrdiff_t PatchletNeighbours::find(const Patchlet *patch) const
{
    if (!patch) {
        return -1;
    }
    if (m_indexed) {
        const auto it = m_index.find(patch);
        return it == m_index.end() ? -1 : std::ptrdiff_t(it->second);
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == patch) {
            return std::ptrdiff_t(i);
        }
    }
    return -1;
}

void PatchletNeighbours::compact()
{
    std::vector<Item> kept;
    kept.reserve(m_live);
    for (Item &item : m_items) {
        if (item) {
            kept.push_back(std::move(item));
        }
    }
    m_items.swap(kept);
    m_index.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_index.emplace(m_items[i].get(), i);
    }
}

namespace {

// dst becomes dst followed by src; src is left in an unspecified state. The
// shorter list is copied: prepending into's few entries to a long list of
// from costs as little as appending from's few entries to a long into.
template <typename T>
void appendList(QList<T> &dst, QList<T> &src)
{
    if (dst.size() >= src.size()) {
        dst.append(src);
        return;
    }
    for (int i = dst.size() - 1; i >= 0; --i) {
        src.prepend(dst.at(i));
    }
    dst.swap(src);
}

// The same for vectors: the shorter one's entries are moved in front of the
// longer one's, which costs a shift of the longer one (a vector has no room
// in front).
template <typename T>
void appendList(QVector<T> &dst, QVector<T> &src)
{
    if (dst.size() >= src.size()) {
        dst.append(src);
        return;
    }
    src.insert(0, dst.size(), T());
    std::copy(dst.cbegin(), dst.cend(), src.begin());
    dst.swap(src);
}

} // namespace

bool mergePatchlets(const std::shared_ptr<Patchlet> &into, const std::shared_ptr<Patchlet> &from)
{
    if (!into || !from || into == from) {
        return true;
    }
    appendList(into->cells, from->cells);
    appendList(into->points, from->points);
    appendList(into->normals, from->normals);
    from->cells.clear();
    from->points.clear();
    from->normals.clear();

    for (const std::shared_ptr<Patchlet> &n : from->neighbours) {
        into->neighbours.insert(n);
    }
    for (const std::shared_ptr<Patchlet> &n : from->neighbours) {
        n->neighbours.insert(into);
        n->neighbours.remove(from.get());
    }
    into->neighbours.remove(into.get());
    // Nothing refers to from any more; its own links go too, so that it
    // ends with the caller's last reference.
    from->neighbours.clear();
    return true;
}

void releasePatchletGraph(const QList<std::shared_ptr<Patchlet>> &graph)
{
    for (const std::shared_ptr<Patchlet> &patch : graph) {
        if (patch) {
            patch->neighbours.clear();
        }
    }
}
