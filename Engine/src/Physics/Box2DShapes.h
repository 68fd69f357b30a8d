#pragma once

// Outlines and mass of the 2D shapes, computed before anything reaches the library: Box2D asserts on welded or
// collinear polygon points and on inertia it cannot represent.

#include <span>
#include <vector>

#include <box2d/b2_math.h>

namespace Orvek::Physics::Box2DShapes {

/// Largest |coordinate| or size the back-end passes on; beyond it the library's boxes overflow.
constexpr float kMaxMagnitude = 1.0e7f;

/// Finite and within kMaxMagnitude.
bool Usable(float value);
bool Usable(float x, float y);

/// Counter-clockwise convex hull with points closer than the library's slop welded and collinear points
/// dropped; false when fewer than 3 points or no area remain.
bool ComputeHull(std::span<const b2Vec2> points, std::vector<b2Vec2>& hull);

/// Mass, centre and inertia about the body origin, summed over shapes in double precision.
struct MassSum {
    double mass = 0.0;
    double momentX = 0.0; ///< mass times centre
    double momentY = 0.0;
    double inertia = 0.0; ///< about the body origin

    void AddPolygon(std::span<const b2Vec2> vertices, double density);
    void AddCircle(const b2Vec2& centre, double radius, double density);
    /// A vertical capsule: a box of width 2r and height 2a between two half-discs of radius r.
    void AddCapsule(const b2Vec2& centre, double radius, double halfSegment, double density);
};

} // namespace Orvek::Physics::Box2DShapes
