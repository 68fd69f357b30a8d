#pragma once

#include "Core/ImageDecoder.h"

namespace Orvek::Renderer {

/// The renderer decodes with the one decoder Core holds (the window icon uses it too).
using Orvek::DecodedImage;
using Orvek::DecodeImageFile;
using Orvek::DecodeImageMemory;

} // namespace Orvek::Renderer
