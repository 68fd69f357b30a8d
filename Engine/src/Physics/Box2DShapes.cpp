/*
 * Checks numbers before they reach Box2D, reduces loose points to a convex polygon within the
 * library's vertex limit, and adds up mass properties. The geometry is worked out in double,
 * because float differences of nearby points lose digits. Each MassSum call adds one shape's mass,
 * first moments and inertia about the body origin to running totals, so shapes can come in any
 * order and momentX / mass gives the centre of mass.
 */
#include "Physics/Box2DShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <box2d/b2_common.h>

namespace Orvek::Physics::Box2DShapes {

bool Usable(float value) { return std::isfinite(value) && std::abs(value) <= kMaxMagnitude; }

bool Usable(float x, float y) { return Usable(x) && Usable(y); }

namespace {

// Twice the signed area of triangle o, a, b; positive when the path turns left at a.
double Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

double Distance(const b2Vec2& a, const b2Vec2& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

/// Turns left by more than the slop: the middle point lies off the line from o to b.
bool TurnsLeft(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    // Cross divided by the length o to b is how far a lies from that line; multiplying instead
    // avoids a division by zero. With a slop of 0.005, (0, 0), (1, -0.001), (2, 0) gives 0.002
    // against 0.01, so the middle point is dropped.
    return Cross(o, a, b) > b2_linearSlop * Distance(o, b);
}

} // namespace

// On success hull runs counter-clockwise; on failure it is empty. It is cleared first, so points
// must not view hull's own storage.
bool ComputeHull(std::span<const b2Vec2> points, std::vector<b2Vec2>& hull)
{
    hull.clear();
    std::vector<b2Vec2> welded;
    for (const b2Vec2& p : points) {
        if (!Usable(p.x, p.y)) {
            return false;
        }
        const bool near =
            std::any_of(welded.begin(), welded.end(), [&](const b2Vec2& q) { return Distance(p, q) < b2_linearSlop; });
        if (!near) {
            welded.push_back(p);
        }
    }
    if (welded.size() < 3) {
        return false;
    }
    std::sort(welded.begin(), welded.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Monotone chain: lower hull, then upper; a point that does not turn left is dropped.
    std::vector<b2Vec2> chain(2 * welded.size());
    size_t k = 0;
    for (const b2Vec2& p : welded) {
        while (k >= 2 && !TurnsLeft(chain[k - 2], chain[k - 1], p)) {
            --k;
        }
        chain[k++] = p;
    }
    // The rightmost point already ends the chain, so this pass starts one before it. lower is
    // fixed at k + 1 to keep the pops from eating into the finished lower hull.
    for (size_t i = welded.size() - 1, lower = k + 1; i-- > 0;) {
        const b2Vec2& p = welded[i];
        while (k >= lower && !TurnsLeft(chain[k - 2], chain[k - 1], p)) {
            --k;
        }
        chain[k++] = p;
    }
    chain.resize(k - 1); // the last point repeats the first
    if (chain.size() < 3 || chain.size() > b2_maxPolygonVertices) {
        return false;
    }
    double area = 0.0;
    for (size_t i = 1; i + 1 < chain.size(); ++i) {
        area += 0.5 * Cross(chain[0], chain[i], chain[i + 1]);
    }
    if (area <= b2_linearSlop * b2_linearSlop) {
        return false;
    }
    hull = std::move(chain);
    return true;
}

void MassSum::AddPolygon(std::span<const b2Vec2> vertices, double density)
{
    // Triangles fanned from the first vertex keep the sums small for shapes far from the origin.
    const b2Vec2 s = vertices[0];
    double area = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    // For a unit square at the origin with density 1, the two triangles add 1/3 each, giving 2/3
    // about s; taking off 0.5 for the centroid at (0.5, 0.5) leaves 1/6.
    double centroidalAboutS = 0.0;
    for (size_t i = 1; i + 1 < vertices.size(); ++i) {
        const double e1x = double(vertices[i].x) - s.x;
        const double e1y = double(vertices[i].y) - s.y;
        const double e2x = double(vertices[i + 1].x) - s.x;
        const double e2y = double(vertices[i + 1].y) - s.y;
        const double d = e1x * e2y - e1y * e2x;
        const double triangle = 0.5 * d;
        area += triangle;
        cx += triangle * (e1x + e2x) / 3.0;
        cy += triangle * (e1y + e2y) / 3.0;
        const double intx2 = e1x * e1x + e2x * e1x + e2x * e2x;
        const double inty2 = e1y * e1y + e2y * e1y + e2y * e2y;
        centroidalAboutS += (0.25 / 3.0 * d) * (intx2 + inty2);
    }
    // Clockwise, collapsed or two-point input adds nothing, and the divisions below never see
    // zero.
    if (area <= 0.0) {
        return;
    }
    cx /= area;
    cy /= area;
    const double m = density * area;
    const double centreX = s.x + cx;
    const double centreY = s.y + cy;
    // Inertia about s, moved to the centroid, then to the body origin.
    const double aboutCentroid = density * centroidalAboutS - m * (cx * cx + cy * cy);
    mass += m;
    momentX += m * centreX;
    momentY += m * centreY;
    inertia += aboutCentroid + m * (centreX * centreX + centreY * centreY);
}

void MassSum::AddCircle(const b2Vec2& centre, double radius, double density)
{
    const double m = density * std::numbers::pi * radius * radius;
    mass += m;
    momentX += m * centre.x;
    momentY += m * centre.y;
    // Half the squared radius is the disc's own share, the rest moves it to the body origin:
    // radius 2 at (3, 4) gives 27 times m.
    inertia += m * (0.5 * radius * radius + double(centre.x) * centre.x + double(centre.y) * centre.y);
}

void MassSum::AddCapsule(const b2Vec2& centre, double radius, double halfSegment, double density)
{
    const double r = radius;
    const double a = halfSegment;
    const double boxMass = density * (2.0 * r) * (2.0 * a);
    const double boxInertia = boxMass * (4.0 * r * r + 4.0 * a * a) / 12.0;
    // Each half-disc: its centroid lies 4r/3pi from its flat side, which sits a from the capsule's centre.
    const double halfDiscMass = density * std::numbers::pi * r * r / 2.0;
    const double e = 4.0 * r / (3.0 * std::numbers::pi);
    // Starts from the half-disc's inertia about the middle of its flat side, moves to its
    // centroid, then out to the capsule's centre. With halfSegment 0 the two halves add up to a
    // plain circle.
    const double halfDiscInertia = halfDiscMass * (r * r / 2.0 - e * e + (a + e) * (a + e));
    const double m = boxMass + 2.0 * halfDiscMass;
    mass += m;
    momentX += m * centre.x;
    momentY += m * centre.y;
    inertia += boxInertia + 2.0 * halfDiscInertia + m * (double(centre.x) * centre.x + double(centre.y) * centre.y);
}

} // namespace Orvek::Physics::Box2DShapes
