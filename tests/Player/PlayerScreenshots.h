#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "Core/ImageDecoder.h"

namespace PlayerTesting {

class PlayerProcess;

/// Mean colour of a rectangle of an image, 0..255 per channel.
struct MeanColour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

/// The mean colour of the rectangle (fractions of the image, top-left origin); zero for an empty rectangle.
MeanColour RegionMean(const Orvek::DecodedImage& image, double left, double top, double width, double height);
/// The number of pixels of the rectangle (as for RegionMean) whose every channel is above 240.
std::size_t WhitePixels(const Orvek::DecodedImage& image, double left, double top, double width, double height);
/// The share of pixels of an image that are not black.
double LitShare(const Orvek::DecodedImage& image);

/// Takes screenshots of the player's window into png until one is accepted or seconds have passed.
/// Under load the X server can be caught mid-present with part of the window still black, so one picture
/// proves little. False when none was accepted; image holds the last one decoded (empty when none was).
bool ScreenshotUntil(const PlayerProcess& player, const std::filesystem::path& png,
                     const std::function<bool(const Orvek::DecodedImage&)>& accept, Orvek::DecodedImage& image,
                     double seconds = 20.0);

} // namespace PlayerTesting
