#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ImageDecoder.h"

// What a run of the bundled sample game shows and logs, for every player build the tests start.
namespace PlayerTesting {

/// The sample's main menu is on screen: its lower buttons cover the green ground behind them.
bool MainMenuShown(const Orvek::DecodedImage& image);

/// The scene fills the window: no black left where nothing was drawn.
bool SceneFillsWindow(const Orvek::DecodedImage& image);

/// The scene's gradient sky fills the top rows, as bright as it is once the first frames' glare has passed.
bool SkyShown(const Orvek::DecodedImage& image);

/// The lit courtyard of a running game: the fountain's spray, the lawn beside bare ground, the sky and the
/// tower's shadow where each belongs.
void ExpectLitCourtyard(const Orvek::DecodedImage& shot);

/// The lines a whole run of the loose sample game logs, from the start through the main menu and play to the
/// close, in the order they come.
const std::vector<std::string>& SampleGameRunLines();

/// The lines the render system's start-up logs on the test machine's device, in the order it starts: the main
/// pipelines, the outline and wire pipelines and the shadow maps, the default mesh, the effect renderers and the
/// sprite batch before the sky, the shader watchers, the merged geometry, culling and the GPU-driven batches
/// before async compute and the workers, then ray tracing, transparency, lighting and GPU particles.
const std::vector<std::string>& RenderStartUpLines();

/// Each line in text after the one before it; names the first one missing or out of place.
::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& lines);

/// The sample's looping ambience was found and started, with no sound card (the Null back-end).
void ExpectAmbientSound(const std::string& log);

} // namespace PlayerTesting
