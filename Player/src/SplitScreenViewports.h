#pragma once

#include <vector>

#include "ECS/Systems/Passes/SplitScreenViews.h"

namespace Orvek::ECS {
class World;
}

/// The render system's split-screen views for this frame: one per active camera with a camera component, in
/// priority order, at most four, when two or more cameras are active and one of them does not cover the
/// whole screen; otherwise empty (a single full-screen view).
std::vector<Orvek::ECS::ViewportRecord> CollectSplitScreenViewports(Orvek::ECS::World& world);
