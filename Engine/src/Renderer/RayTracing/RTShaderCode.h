#pragma once

#include <string_view>

#include "Renderer/EmbeddedShaders.h"

namespace Orvek::Renderer {

/// The embedded ray-tracing shader compiled from fileName; null when there is none.
const EmbeddedShader* FindEmbeddedRTShader(std::string_view fileName);

} // namespace Orvek::Renderer
