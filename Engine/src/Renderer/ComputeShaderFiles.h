#pragma once

#include <string>

namespace Orvek::Renderer {

class VulkanShader;

/// Loads the compiled compute shader fileName (for example "cull.comp.spv") into shader from the first of
/// "shaders/", "Engine/shaders/", "../Engine/shaders/" and "../../Engine/shaders/", relative to the working
/// directory, that holds it as a file that loads as a module. Gives that path, or empty when none does: an absent
/// file is passed over quietly, as every caller says in its own words what a missing shader costs; a file that is
/// there but does not load is the loader's error, and the next folder is tried.
std::string LoadComputeShader(VulkanShader& shader, const std::string& fileName);

} // namespace Orvek::Renderer
