#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Math/Vector3.h"

// The slicer's search for a cut's rim: which of the points near the plane are new and which repeat one taken
// already. Internal to the mesh slicer.
namespace Orvek::Simulation::MeshSlicer::Detail {

/// How near the plane a kept point lies to be on the cut's rim.
inline constexpr float kRimDistance = 0.01f;
/// Two rim points closer than this (squared) are one.
inline constexpr float kRimMergeDistanceSquared = 1e-4f;
/// A tenth of the merge distance, squared: a point this close to a rim point lies in one of the eight cells the
/// grid searches around it, so the grid would find and merge it.
inline constexpr float kRimSameDistanceSquared = 1e-6f;

/// Rim points already taken, bucketed in cells twice as wide as the merge distance: a point's near neighbours lie
/// in its own cell or, per axis, the one on the side of the cell's half it is in, so eight cells are searched and
/// the search stays linear in the rim's size.
class RimGrid {
public:
    struct Cell {
        int64_t index[3];
        int64_t toward[3]; ///< -1 or +1: the neighbour that may hold near points
    };

    /// Empties the grid for up to expected points. The slots are kept and emptied by a new stamp rather than
    /// cleared: a slicing takes hundreds of cuts.
    void Reset(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2) {
            size *= 2;
        }
        if (m_Slots.size() < size) {
            m_Slots.assign(size, Slot{});
            m_Mask = size - 1;
            m_Stamp = 0;
        }
        if (++m_Stamp == 0) {
            std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
            m_Stamp = 1;
        }
    }

    static Cell CellOf(const Math::Vector3& p)
    {
        Cell cell{};
        for (int axis = 0; axis < 3; ++axis) {
            // Far-off coordinates all share the outermost cell; they are compared by distance afterwards anyway.
            const double scaled = std::clamp(static_cast<double>(p[axis]) / (2.0 * kRimDistance), -1e15, 1e15);
            const double index = std::floor(scaled);
            cell.index[axis] = static_cast<int64_t>(index);
            cell.toward[axis] = scaled - index < 0.5 ? -1 : 1;
        }
        return cell;
    }

    template <typename Near>
    bool AnyNear(const Cell& cell, Near&& near) const
    {
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t x = cell.index[0] + ((corner & 1) ? cell.toward[0] : 0);
            const int64_t y = cell.index[1] + ((corner & 2) ? cell.toward[1] : 0);
            const int64_t z = cell.index[2] + ((corner & 4) ? cell.toward[2] : 0);
            for (std::size_t slot = Hash(x, y, z) & m_Mask; m_Slots[slot].stamp == m_Stamp;
                 slot = (slot + 1) & m_Mask) {
                const Slot& s = m_Slots[slot];
                if (s.x == x && s.y == y && s.z == z && near(s.point)) {
                    return true;
                }
            }
        }
        return false;
    }

    void Insert(const Cell& cell, uint32_t point)
    {
        std::size_t slot = Hash(cell.index[0], cell.index[1], cell.index[2]) & m_Mask;
        while (m_Slots[slot].stamp == m_Stamp) {
            slot = (slot + 1) & m_Mask;
        }
        m_Slots[slot] = Slot{cell.index[0], cell.index[1], cell.index[2], point, m_Stamp};
    }

private:
    struct Slot {
        int64_t x = 0;
        int64_t y = 0;
        int64_t z = 0;
        uint32_t point = 0;
        uint32_t stamp = 0; ///< in use when it is the grid's stamp
    };

    static std::size_t Hash(int64_t x, int64_t y, int64_t z)
    {
        const uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                           static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                           static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::vector<Slot> m_Slots;
    std::size_t m_Mask = 0;
    uint32_t m_Stamp = 0;
};

/// The rim points taken so far, asked whether a point lies within the merge distance of one. Most rims have a few
/// dozen points: those are compared with every point, eight at a time from the newest (a point's near twins are
/// listed close together), which costs less than the grid's eight cell probes; a rim that grows past kScanLimit
/// moves into the grid, so long rims stay linear.
class RimSearch {
public:
    void Reset(std::size_t expected)
    {
        m_Count = 0;
        m_Expected = expected;
        m_Gridded = false;
        m_X.clear();
        m_Y.clear();
        m_Z.clear();
    }

    bool AnyNear(const Math::Vector3& p) const
    {
        if (m_Gridded) {
            return m_Grid.AnyNear(RimGrid::CellOf(p), [&](uint32_t point) { return Near(point, p); });
        }
        for (std::size_t block = m_X.size() / kBlock; block-- > 0;) {
            const float* x = m_X.data() + block * kBlock;
            const float* y = m_Y.data() + block * kBlock;
            const float* z = m_Z.data() + block * kBlock;
            // The same sums as LengthSquared, without a branch per point so they are worked out side by side.
            int hits = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const float dx = x[k] - p.x;
                const float dy = y[k] - p.y;
                const float dz = z[k] - p.z;
                hits |= dx * dx + dy * dy + dz * dz < kRimMergeDistanceSquared ? 1 : 0;
            }
            if (hits != 0) {
                return true;
            }
        }
        return false;
    }

    void Add(const Math::Vector3& p)
    {
        if (m_Count % kBlock == 0) {
            AddBlock();
        }
        m_X[m_Count] = p.x;
        m_Y[m_Count] = p.y;
        m_Z[m_Count] = p.z;
        ++m_Count;
        if (m_Gridded) {
            m_Grid.Insert(RimGrid::CellOf(p), static_cast<uint32_t>(m_Count - 1));
        } else if (m_Count > kScanLimit) {
            MoveIntoGrid();
        }
    }

private:
    static constexpr std::size_t kBlock = 8;
    static constexpr std::size_t kScanLimit = 128;

    void AddBlock()
    {
        // Unused places hold NaN, which is near nothing.
        constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
        m_X.resize(m_X.size() + kBlock, kNone);
        m_Y.resize(m_Y.size() + kBlock, kNone);
        m_Z.resize(m_Z.size() + kBlock, kNone);
    }
    void MoveIntoGrid()
    {
        m_Grid.Reset(m_Expected);
        for (std::size_t k = 0; k < m_Count; ++k) {
            m_Grid.Insert(RimGrid::CellOf({m_X[k], m_Y[k], m_Z[k]}), static_cast<uint32_t>(k));
        }
        m_Gridded = true;
    }

    bool Near(uint32_t point, const Math::Vector3& p) const
    {
        return (Math::Vector3{m_X[point], m_Y[point], m_Z[point]} - p).LengthSquared() < kRimMergeDistanceSquared;
    }

    std::vector<float> m_X; ///< coordinates in blocks of kBlock
    std::vector<float> m_Y;
    std::vector<float> m_Z;
    std::size_t m_Count = 0;
    std::size_t m_Expected = 0;
    bool m_Gridded = false;
    RimGrid m_Grid;
};

} // namespace Orvek::Simulation::MeshSlicer::Detail
