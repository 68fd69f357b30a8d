// The fluid step of one volume with a source, beside the textbook stable-fluids step written as plain loops over
// raw arrays of the same size, doing the same operations in the same order (checked to give the same densities).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Simulation/FluidSystem.h"

namespace {

using Orvek::ECS::FluidVolumeComponent;

constexpr float kDt = 1.0f / 60.0f;

// The sizes and iteration counts sit within the limits that the plain solver applies, so nothing
// is clipped: 48 cells with 10 sweeps in 3D, 128 cells with 20 sweeps in 2D.
FluidVolumeComponent Volume(bool is3D)
{
    FluidVolumeComponent volume;
    volume.dimension = is3D ? 1 : 0;
    volume.gridSize = is3D ? 48 : 128;
    volume.solverIterations = is3D ? 10 : 20;
    volume.buoyancy = 0.5f;
    return volume;
}

/// The textbook solver, flat and cubic, over bare arrays.
struct Plain {
    // Counts the inner cells along a side. The arrays add one border cell at each end, so inner
    // indices run from 1 to n and the borders are 0 and n + 1.
    int n;
    bool cube;
    float halfX, halfY, halfZ, radius, amount, rise;
    // Density, the velocity components, pressure and divergence. The arrays ending in 0 hold the
    // input of a diffusion or advection pass while its partner takes the result.
    std::vector<float> d, d0, u, u0, v, v0, w, w0, p, div;

    explicit Plain(const FluidVolumeComponent& c)
        : n(c.dimension == 1 ? std::min(c.gridSize, 48) : std::min(c.gridSize, 128)), cube(c.dimension == 1),
          halfX(c.halfExtents.x), halfY(c.halfExtents.y), halfZ(c.halfExtents.z), radius(c.sourceRadius),
          amount(c.sourceDensity), rise(c.sourceVelocityScale)
    {
        // With the borders, the flat grid has 130 * 130 = 16,900 cells and the cube 50 * 50 * 50 =
        // 125,000.
        const std::size_t s = n + 2;
        const std::size_t cells = cube ? s * s * s : s * s;
        for (auto* f : {&d, &d0, &u, &u0, &v, &v0, &p, &div}) {
            f->assign(cells, 0.0f);
        }
        // The z velocity stays empty in the flat case, so each read or write of it has to be
        // behind a check of cube.
        if (cube) {
            w.assign(cells, 0.0f);
            w0.assign(cells, 0.0f);
        }
    }

    std::size_t S() const { return static_cast<std::size_t>(n) + 2; }
    // The x index runs fastest, so neighbours lie 1, S and S squared apart, which the loops below
    // use directly. For n = 128, cell (1, 2) is 1 + 130 * 2 = 261.
    std::size_t IX(std::size_t i, std::size_t j, std::size_t k = 0) const { return i + S() * j + S() * S() * k; }

    // Fills the border from the inner cells next to it. The number b names the axis whose walls
    // flip the sign, with 0 for plain copying. An x velocity of 0.4 beside an x wall gets -0.4 in
    // the border, so the average at the wall is zero and nothing flows through.
    void Bnd(int b, float* x) const
    {
        const std::size_t N = n;
        const std::size_t L = N + 1;
        if (!cube) {
            for (std::size_t i = 1; i <= N; ++i) {
                x[IX(0, i)] = (b == 1 ? -1.0f : 1.0f) * x[IX(1, i)];
                x[IX(L, i)] = (b == 1 ? -1.0f : 1.0f) * x[IX(N, i)];
                x[IX(i, 0)] = (b == 2 ? -1.0f : 1.0f) * x[IX(i, 1)];
                x[IX(i, L)] = (b == 2 ? -1.0f : 1.0f) * x[IX(i, N)];
            }
            // Corners average the two border cells beside them, so the sides must be filled first.
            x[IX(0, 0)] = 0.5f * (x[IX(1, 0)] + x[IX(0, 1)]);
            x[IX(0, L)] = 0.5f * (x[IX(1, L)] + x[IX(0, N)]);
            x[IX(L, 0)] = 0.5f * (x[IX(N, 0)] + x[IX(L, 1)]);
            x[IX(L, L)] = 0.5f * (x[IX(N, L)] + x[IX(L, N)]);
            return;
        }
        for (std::size_t a = 1; a <= N; ++a) {
            for (std::size_t c = 1; c <= N; ++c) {
                x[IX(0, a, c)] = (b == 1 ? -1.0f : 1.0f) * x[IX(1, a, c)];
                x[IX(L, a, c)] = (b == 1 ? -1.0f : 1.0f) * x[IX(N, a, c)];
                x[IX(a, 0, c)] = (b == 2 ? -1.0f : 1.0f) * x[IX(a, 1, c)];
                x[IX(a, L, c)] = (b == 2 ? -1.0f : 1.0f) * x[IX(a, N, c)];
                x[IX(a, c, 0)] = (b == 3 ? -1.0f : 1.0f) * x[IX(a, c, 1)];
                x[IX(a, c, L)] = (b == 3 ? -1.0f : 1.0f) * x[IX(a, c, N)];
            }
        }
        // Pairs each outer index with its neighbour one cell inward. The cube is closed in order,
        // with edges averaging two face cells and corners three edge cells, so each stage needs
        // the one before it.
        const std::size_t e[2] = {0, L};
        const std::size_t in[2] = {1, N};
        for (int f = 0; f < 2; ++f) {
            for (int g = 0; g < 2; ++g) {
                for (std::size_t a = 1; a <= N; ++a) {
                    x[IX(e[f], e[g], a)] = 0.5f * (x[IX(in[f], e[g], a)] + x[IX(e[f], in[g], a)]);
                    x[IX(e[f], a, e[g])] = 0.5f * (x[IX(in[f], a, e[g])] + x[IX(e[f], a, in[g])]);
                    x[IX(a, e[f], e[g])] = 0.5f * (x[IX(a, in[f], e[g])] + x[IX(a, e[f], in[g])]);
                }
            }
        }
        for (int f = 0; f < 2; ++f) {
            for (int g = 0; g < 2; ++g) {
                for (int h = 0; h < 2; ++h) {
                    x[IX(e[f], e[g], e[h])] =
                        (x[IX(in[f], e[g], e[h])] + x[IX(e[f], in[g], e[h])] + x[IX(e[f], e[g], in[h])]) / 3.0f;
                }
            }
        }
    }

    // Solves the implicit diffusion equation by repeated sweeps that update x in place, so later
    // cells already use new neighbours. What x holds on entry is the first guess. With k at zero,
    // a is 0 and c is 1, and a sweep just copies x0 into the inner cells.
    void Diffuse(int b, float* x, const float* x0, float k, float h, int iterations) const
    {
        const float a = h * k * static_cast<float>(n) * static_cast<float>(n);
        const float c = 1.0f + (cube ? 6.0f : 4.0f) * a;
        const std::size_t s = S();
        const std::size_t s2 = s * s;
        for (int it = 0; it < iterations; ++it) {
            // The flat grid runs this loop once with layer 0; the cube goes through its inner
            // layers 1 to n.
            for (std::size_t k3 = cube ? 1 : 0; k3 <= (cube ? static_cast<std::size_t>(n) : 0); ++k3) {
                for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                        const std::size_t q = IX(i, j, k3);
                        x[q] =
                            cube ? (x0[q] + a * (x[q - 1] + x[q + 1] + x[q - s] + x[q + s] + x[q - s2] + x[q + s2])) / c
                                 : (x0[q] + a * (x[q - 1] + x[q + 1] + x[q - s] + x[q + s])) / c;
                    }
                }
            }
            // The next sweep reads border cells as neighbours, so they are brought up to date
            // after each one.
            Bnd(b, x);
        }
    }

    // Keeps a traced position between 0.5 and n + 0.5, so its cell and the next one up are both
    // inside the array: 128.5 reads cells 128 and 129 of a 128 grid. The negated test also sends
    // NaN to 0.5, which matters because converting NaN to an index is undefined.
    static float Clamp(float x, float high) { return !(x >= 0.5f) ? 0.5f : (x > high ? high : x); }

    // Follows the velocity backwards from each cell and blends the old values around the point it
    // reaches. The output must not be the input array, as later cells still read old values, but
    // the input may be one of the velocity arrays.
    void Advect(int b, float* dd, const float* dd0, const float* uu, const float* vv, const float* ww, float h) const
    {
        // Turns velocity into cells per step. For n = 128 and h = 1/60 this is about 2.13, so a
        // velocity of 0.5 at i = 10 traces back to about 8.93, blending cells 8 and 9 with weights
        // 0.07 and 0.93.
        const float h0 = h * static_cast<float>(n);
        const float high = static_cast<float>(n) + 0.5f;
        const std::size_t s = S();
        const std::size_t s2 = s * s;
        for (std::size_t k = cube ? 1 : 0; k <= (cube ? static_cast<std::size_t>(n) : 0); ++k) {
            for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                    const std::size_t q = IX(i, j, k);
                    const float x = Clamp(static_cast<float>(i) - h0 * uu[q], high);
                    const float y = Clamp(static_cast<float>(j) - h0 * vv[q], high);
                    const auto i0 = static_cast<std::size_t>(x);
                    const auto j0 = static_cast<std::size_t>(y);
                    const float s1 = x - static_cast<float>(i0), s0 = 1.0f - s1;
                    const float t1 = y - static_cast<float>(j0), t0 = 1.0f - t1;
                    if (!cube) {
                        const std::size_t c = i0 + s * j0;
                        dd[q] = s0 * (t0 * dd0[c] + t1 * dd0[c + s]) + s1 * (t0 * dd0[c + 1] + t1 * dd0[c + 1 + s]);
                        continue;
                    }
                    const float z = Clamp(static_cast<float>(k) - h0 * ww[q], high);
                    const auto k0 = static_cast<std::size_t>(z);
                    const float r1 = z - static_cast<float>(k0), r0 = 1.0f - r1;
                    // The lowest corner of the eight cells around the point. The weights along
                    // each axis add up to one, so a uniform field passes through unchanged.
                    const std::size_t c = i0 + s * j0 + s2 * k0;
                    dd[q] =
                        s0 * (t0 * (r0 * dd0[c] + r1 * dd0[c + s2]) + t1 * (r0 * dd0[c + s] + r1 * dd0[c + s + s2])) +
                        s1 * (t0 * (r0 * dd0[c + 1] + r1 * dd0[c + 1 + s2]) +
                              t1 * (r0 * dd0[c + 1 + s] + r1 * dd0[c + 1 + s + s2]));
                }
            }
        }
        Bnd(b, dd);
    }

    // Makes the velocity close to divergence-free: it measures the divergence, solves for a
    // pressure that balances it, then subtracts the pressure gradient. More iterations leave less
    // divergence behind. It overwrites p and div, so neither carries anything between calls.
    void Project(float* uu, float* vv, float* ww, int iterations)
    {
        const std::size_t s = S();
        const std::size_t s2 = s * s;
        const float N = static_cast<float>(n);
        const std::size_t k0 = cube ? 1 : 0, k1 = cube ? static_cast<std::size_t>(n) : 0;
        for (std::size_t k = k0; k <= k1; ++k) {
            for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                    const std::size_t q = IX(i, j, k);
                    div[q] = cube
                                 ? -0.5f / N * (uu[q + 1] - uu[q - 1] + vv[q + s] - vv[q - s] + ww[q + s2] - ww[q - s2])
                                 : -0.5f / N * (uu[q + 1] - uu[q - 1] + vv[q + s] - vv[q - s]);
                    // The pressure solve starts from zero each time, so its result depends only on
                    // the velocity passed in.
                    p[q] = 0.0f;
                }
            }
        }
        // The sweeps read border cells from the first pass on, so these must be set before the
        // solve.
        Bnd(0, div.data());
        Bnd(0, p.data());
        for (int it = 0; it < iterations; ++it) {
            for (std::size_t k = k0; k <= k1; ++k) {
                for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                        const std::size_t q = IX(i, j, k);
                        p[q] = cube
                                   ? (div[q] + p[q - 1] + p[q + 1] + p[q - s] + p[q + s] + p[q - s2] + p[q + s2]) / 6.0f
                                   : (div[q] + p[q - 1] + p[q + 1] + p[q - s] + p[q + s]) / 4.0f;
                    }
                }
            }
            Bnd(0, p.data());
        }
        for (std::size_t k = k0; k <= k1; ++k) {
            for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                    const std::size_t q = IX(i, j, k);
                    // The neighbours are two cells apart and a cell is 1/N wide, so the slope is
                    // the difference times N / 2.
                    uu[q] -= 0.5f * N * (p[q + 1] - p[q - 1]);
                    vv[q] -= 0.5f * N * (p[q + s] - p[q - s]);
                    if (cube) {
                        ww[q] -= 0.5f * N * (p[q + s2] - p[q - s2]);
                    }
                }
            }
        }
        // Subtracting the gradient changed only inner cells, so each component's border is rebuilt
        // with its own sign rule.
        Bnd(1, uu);
        Bnd(2, vv);
        if (cube) {
            Bnd(3, ww);
        }
    }

    // Feeds a disc, or a ball in 3D, centred on the middle of the bottom row, so only its upper
    // half lies in the grid. Offsets are in world units, and cells outside the radius are left
    // alone.
    void Source(float h)
    {
        const float N = static_cast<float>(n);
        const float dx = 2.0f * halfX / N, dy = 2.0f * halfY / N, dz = 2.0f * halfZ / N;
        for (std::size_t k = cube ? 1 : 0; k <= (cube ? static_cast<std::size_t>(n) : 0); ++k) {
            const float oz = cube ? (static_cast<float>(k) - 0.5f - 0.5f * N) * dz : 0.0f;
            for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                const float oy = (static_cast<float>(j) - 1.0f) * dy;
                // What is left of the squared radius after the y and z offsets. A negative value
                // means the whole row misses the source.
                const float rest = radius * radius - oy * oy - oz * oz;
                for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                    const float ox = (static_cast<float>(i) - 0.5f - 0.5f * N) * dx;
                    if (rest >= 0.0f && ox * ox <= rest) {
                        d[IX(i, j, k)] += amount * h;
                        // The speed is set rather than added, so it does not build up from step to
                        // step. Advection multiplies by N again, so dividing here makes the source
                        // scale a speed in cells per second.
                        v[IX(i, j, k)] = rise / N;
                    }
                }
            }
        }
    }

    void Step(const FluidVolumeComponent& c, float h)
    {
        // Large cubes are held to 10 sweeps and everything else to 100.
        const int it = std::min(c.solverIterations, cube && n > 32 ? 10 : 100);
        Source(h);
        // The faded fields go into the input arrays, while u, v, w and d keep their old values as
        // the first guess for the diffusion sweeps.
        for (std::size_t q = 0; q < d.size(); ++q) {
            u0[q] = c.velocityDissipation * u[q];
            v0[q] = c.velocityDissipation * v[q];
            if (cube) {
                w0[q] = c.velocityDissipation * w[q];
            }
            d0[q] = c.dissipation * d[q];
        }
        Diffuse(1, u.data(), u0.data(), c.viscosity, h, it);
        Diffuse(2, v.data(), v0.data(), c.viscosity, h, it);
        if (cube) {
            Diffuse(3, w.data(), w0.data(), c.viscosity, h, it);
        }
        Project(u.data(), v.data(), w.data(), it);
        // After the swap the projected velocity is the input and the other arrays can be
        // overwritten. All components are then traced through this same unchanged field, so none
        // sees another's new values.
        std::swap(u, u0);
        std::swap(v, v0);
        std::swap(w, w0);
        Advect(1, u.data(), u0.data(), u0.data(), v0.data(), w0.data(), h);
        Advect(2, v.data(), v0.data(), u0.data(), v0.data(), w0.data(), h);
        if (cube) {
            Advect(3, w.data(), w0.data(), u0.data(), v0.data(), w0.data(), h);
        }
        Project(u.data(), v.data(), w.data(), it);
        // Density comes after the second projection, so it is carried by this step's finished
        // velocity.
        Diffuse(0, d.data(), d0.data(), c.diffusion, h, it);
        std::swap(d, d0);
        Advect(0, d.data(), d0.data(), u.data(), v.data(), w.data(), h);
        const std::size_t k0 = cube ? 1 : 0, k1 = cube ? static_cast<std::size_t>(n) : 0;
        for (std::size_t k = k0; k <= k1; ++k) {
            for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j) {
                for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                    // Dense cells gain upward speed only after the density has moved, so the lift
                    // first carries anything in the next step. A density of 1 with buoyancy 0.5
                    // adds about 0.0083 per step.
                    v[IX(i, j, k)] += c.buoyancy * d[IX(i, j, k)] * h;
                }
            }
        }
    }
};

/// The same volume stepped both ways gives the same densities, or the comparison means nothing.
bool SameDensities(bool is3D)
{
    const FluidVolumeComponent volume = Volume(is3D);
    Orvek::ECS::World world;
    const auto entity = world.CreateEntity();
    world.AddComponent(entity, volume);
    Orvek::Simulation::FluidSystem fluids;
    Plain plain(volume);
    for (int step = 0; step < 5; ++step) {
        fluids.Update(kDt, world);
        plain.Step(volume, kDt);
    }
    // The comparison runs by flat index over border cells too, so the system's grid must share
    // this layout and padding.
    const auto* grid = fluids.FindVolume(entity);
    float worst = 0.0f;
    for (std::size_t q = 0; q < plain.d.size(); ++q) {
        worst = std::max(worst, std::fabs(grid->density[q] - plain.d[q]));
    }
    if (worst != 0.0f) {
        std::fprintf(stderr, "%s densities differ by up to %g\n", is3D ? "3D" : "2D", static_cast<double>(worst));
    }
    // Only an exact match passes. Reordering the additions in the plain solver can change the
    // rounding, so even a harmless-looking rewrite there may fail this check.
    return worst == 0.0f;
}

// The check runs here, before any timing, and not in the plain runner, so running a plain
// benchmark alone does not compare the two.
void RunUpdate(benchmark::State& state, bool is3D)
{
    if (!SameDensities(is3D)) {
        state.SkipWithError("the plain step differs from the system's");
        return;
    }
    Orvek::ECS::World world;
    world.AddComponent(world.CreateEntity(), Volume(is3D));
    Orvek::Simulation::FluidSystem fluids;
    // One step is taken outside the timing, as in the plain runner, so both loops start from the
    // second step and go through the same states.
    fluids.Update(kDt, world);
    for (auto _ : state) {
        fluids.Update(kDt, world);
        // Makes the compiler treat the written memory as read, so the stores of a step cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}

void RunPlain(benchmark::State& state, bool is3D)
{
    const FluidVolumeComponent volume = Volume(is3D);
    Plain plain(volume);
    plain.Step(volume, kDt);
    for (auto _ : state) {
        plain.Step(volume, kDt);
        benchmark::ClobberMemory();
    }
}

void BM_FluidUpdate2D(benchmark::State& state) { RunUpdate(state, false); }
void BM_FluidPlainStep2D(benchmark::State& state) { RunPlain(state, false); }
void BM_FluidUpdate3D(benchmark::State& state) { RunUpdate(state, true); }
void BM_FluidPlainStep3D(benchmark::State& state) { RunPlain(state, true); }

BENCHMARK(BM_FluidUpdate2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluidPlainStep2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluidUpdate3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluidPlainStep3D)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
