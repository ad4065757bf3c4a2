#include "filter/Patchlet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kvt_filter_PatchletTest {

namespace {

std::shared_ptr<Patchlet> patch(int id, int row, int column)
{
    auto p = std::make_shared<Patchlet>();
    p->id = id;
    p->cells.append(qMakePair(row, column));
    p->points.append(cv::Vec3d(column, row, 1.0));
    p->normals.append(cv::Vec3d(0, 0, -1));
    return p;
}

void link(const std::shared_ptr<Patchlet> &a, const std::shared_ptr<Patchlet> &b)
{
    a->neighbours.insert(b);
    b->neighbours.insert(a);
}

QList<Patchlet *> raw(const PatchletNeighbours &set)
{
    QList<Patchlet *> list;
    for (const auto &p : set) {
        list.append(p.get());
    }
    return list;
}

// Large sets switch to an index by address; the walk order stays the order
// of insertion, gaps left by removals close, and a removed patch inserted
// again comes last.
TEST(PatchletTest, NeighbourSetKeepsInsertionOrderSmallAndLarge)
{
    for (const int count : {5, 100}) {
        std::vector<std::shared_ptr<Patchlet>> patches;
        PatchletNeighbours set;
        for (int i = 0; i < count; ++i) {
            patches.push_back(patch(i, 0, i));
            EXPECT_TRUE(set.insert(patches.back()));
        }
        EXPECT_FALSE(set.insert(patches[2]));
        EXPECT_FALSE(set.insert(nullptr));
        for (int i = 0; i < count; i += 2) {
            EXPECT_TRUE(set.remove(patches[size_t(i)].get()));
        }
        EXPECT_FALSE(set.remove(patches[0].get()));
        EXPECT_TRUE(set.insert(patches[0]));
        QList<Patchlet *> expected;
        for (int i = 1; i < count; i += 2) {
            expected.append(patches[size_t(i)].get());
        }
        expected.append(patches[0].get());
        EXPECT_EQ(raw(set), expected) << count;
        EXPECT_EQ(set.size(), size_t(expected.size()));
        EXPECT_FALSE(set.contains(patches[2].get()));
        EXPECT_TRUE(set.contains(patches[1].get()));
    }
}

// A chain a - b - c - d: merging c into b (b smaller than c) puts b's cells
// first, takes c's neighbour d in order after b's own, relinks d to b, and
// leaves c with no links so that it ends with its last holder.
TEST(PatchletTest, MergeAppendsCellsAndRelinksNeighbours)
{
    auto a = patch(1, 0, 0), b = patch(1, 0, 1), c = patch(2, 0, 2), d = patch(3, 0, 3);
    c->cells.append(qMakePair(1, 2));
    c->points.append(cv::Vec3d(2, 1, 1));
    c->normals.append(cv::Vec3d(0, 0, -1));
    link(a, b);
    link(b, c);
    link(c, d);
    std::weak_ptr<Patchlet> gone = c;
    EXPECT_TRUE(mergePatchlets(b, c));
    EXPECT_EQ(b->id, 1);
    const QList<QPair<int, int>> cells = {{0, 1}, {0, 2}, {1, 2}};
    EXPECT_EQ(b->cells, cells);
    EXPECT_EQ(b->points, (QVector<cv::Vec3d>{{1, 0, 1}, {2, 0, 1}, {2, 1, 1}}));
    EXPECT_EQ(b->normals, QVector<cv::Vec3d>(3, cv::Vec3d(0, 0, -1)));
    EXPECT_EQ(raw(b->neighbours), (QList<Patchlet *>{a.get(), d.get()}));
    EXPECT_EQ(raw(d->neighbours), QList<Patchlet *>{b.get()});
    EXPECT_EQ(raw(a->neighbours), QList<Patchlet *>{b.get()});
    EXPECT_TRUE(c->neighbours.empty());
    c.reset();
    EXPECT_TRUE(gone.expired());
    releasePatchletGraph({a, b, d});
}

// Linked patches keep each other alive; releasing the graph lets them go
// with the list and keeps their cells while the list lives.
TEST(PatchletTest, ReleasedGraphEndsWithItsList)
{
    std::weak_ptr<Patchlet> first, second;
    {
        QList<std::shared_ptr<Patchlet>> graph = {patch(0, 0, 0), patch(0, 0, 1)};
        link(graph[0], graph[1]);
        first = graph[0];
        second = graph[1];
    }
    EXPECT_FALSE(first.expired()) << "a linked pair holds itself";
    releasePatchletGraph({first.lock(), second.lock()});
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());

    QList<std::shared_ptr<Patchlet>> graph = {patch(0, 0, 0), patch(0, 0, 1)};
    link(graph[0], graph[1]);
    first = graph[0];
    releasePatchletGraph(graph);
    EXPECT_EQ(graph[0]->cells.size(), 1);
    EXPECT_TRUE(graph[0]->neighbours.empty());
    graph.clear();
    EXPECT_TRUE(first.expired());
}

} // namespace

} // namespace kvt_filter_PatchletTest
