#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Simulation/MeshSlicer.h"
#include "Simulation/MeshSlicerCap.h"

// The points and indices a slicer's piece is cut from, kept across pieces and calls. Internal to the mesh slicer.
namespace Orvek::Simulation::MeshSlicer::Detail {

/// Indices whose storage only grows: a clip writes through a pointer without a size check per index.
struct IndexList {
    std::vector<uint32_t> storage;
    std::size_t size = 0;

    /// Room for more after the current size; gives where the next index goes.
    uint32_t* Room(std::size_t more)
    {
        if (storage.size() < size + more) {
            storage.resize(std::max(size + more, storage.size() * 2));
        }
        return storage.data() + size;
    }
    const uint32_t* begin() const { return storage.data(); }
    const uint32_t* end() const { return storage.data() + size; }
};

/// The points a piece is cut from: the mesh's vertices, then the cut points and cap points its planes add. The
/// clips read only positions; a point's other attributes are made when the piece's last plane keeps it, as most
/// are cut away again first.
class PiecePool {
public:
    /// Starts a call on mesh, which must outlive it.
    void Reset(const std::vector<ECS::Vertex>& mesh)
    {
        m_Mesh = &mesh;
        m_MeshSize = mesh.size();
        m_Size = mesh.size();
        Reserve(0);
        for (std::size_t k = 0; k < mesh.size(); ++k) {
            m_Positions[k] = mesh[k].position;
        }
        Truncate();
    }

    /// Back to the mesh's points alone, for the next piece.
    void Truncate()
    {
        m_Size = m_MeshSize;
        m_CapNormals.clear();
        if (++m_Stamp == 0) {
            std::fill(m_MadeStamp.begin(), m_MadeStamp.end(), 0u);
            m_Stamp = 1;
        }
    }

    /// Room for more points; AddCut and AddCap need it.
    void Reserve(std::size_t more)
    {
        if (m_Positions.size() < m_Size + more) {
            const std::size_t size = std::max(m_Size + more, m_Positions.size() * 2);
            m_Positions.resize(size);
            m_Recipes.resize(size);
        }
    }

    const Math::Vector3& Position(uint32_t k) const { return m_Positions[k]; }
    std::size_t Size() const { return m_Size; }

    /// The point at t along from → to.
    uint32_t AddCut(uint32_t from, uint32_t to, float t)
    {
        const Math::Vector3 a = m_Positions[from];
        const Math::Vector3 b = m_Positions[to];
        m_Positions[m_Size] = a + (b - a) * t;
        m_Recipes[m_Size] = {from, to, t, {}};
        return static_cast<uint32_t>(m_Size++);
    }

    /// The points of scratch.points as one cap of normal n; gives the centre's index.
    uint32_t AddCap(const CapScratch& scratch, const Math::Vector3& n)
    {
        Reserve(scratch.points.size());
        const auto centre = static_cast<uint32_t>(m_Size);
        const auto cap = static_cast<uint32_t>(m_CapNormals.size());
        m_CapNormals.push_back(n);
        for (const auto& [position, uv] : scratch.points) {
            m_Positions[m_Size] = position;
            m_Recipes[m_Size] = {kCapPoint, cap, 0.0f, uv};
            ++m_Size;
        }
        return centre;
    }

    /// Room for the attributes of every point made so far; Made needs it.
    void PrepareVertices()
    {
        if (m_Made.size() < m_Size) {
            m_Made.resize(std::max(m_Size, m_Made.size() * 2));
            m_MadeStamp.resize(m_Made.size(), 0u);
        }
    }

    /// Point k with all its attributes.
    const ECS::Vertex& Made(uint32_t k)
    {
        if (k < m_MeshSize) {
            return (*m_Mesh)[k];
        }
        return m_MadeStamp[k] == m_Stamp ? m_Made[k] : Make(k);
    }

private:
    /// Works point k's attributes out from its recipe, and those of the points it is cut between first; apart from
    /// Made, whose every call needs only its first checks.
    const ECS::Vertex& Make(uint32_t k)
    {
        const Recipe& recipe = m_Recipes[k];
        if (recipe.from == kCapPoint) {
            m_Made[k] = CapVertex(m_Positions[k], m_CapNormals[recipe.to], recipe.uv);
        } else {
            const ECS::Vertex& from = Made(recipe.from);
            m_Made[k] = InterpolateVertex(from, Made(recipe.to), recipe.t);
            // The clips measured the position made when the point was cut.
            m_Made[k].position = m_Positions[k];
        }
        m_MadeStamp[k] = m_Stamp;
        return m_Made[k];
    }

    static constexpr uint32_t kCapPoint = ~0u;

    /// A cut point: t along from → to; a cap point: from kCapPoint, to its cap, and its uv.
    struct Recipe {
        uint32_t from = 0;
        uint32_t to = 0;
        float t = 0.0f;
        Math::Vector2 uv;
    };

    const std::vector<ECS::Vertex>* m_Mesh = nullptr;
    std::size_t m_MeshSize = 0;
    std::size_t m_Size = 0; ///< points in use; the storage below only grows
    std::vector<Math::Vector3> m_Positions;
    std::vector<Recipe> m_Recipes; ///< the mesh's entries are unused
    std::vector<Math::Vector3> m_CapNormals;
    std::vector<ECS::Vertex> m_Made; ///< kept across pieces and calls; an entry holds when its stamp is current
    std::vector<uint32_t> m_MadeStamp;
    uint32_t m_Stamp = 0;
};

} // namespace Orvek::Simulation::MeshSlicer::Detail
