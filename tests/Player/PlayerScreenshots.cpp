/*
 * Turns screenshots of the player's window into numbers a test can compare. ScreenshotUntil has
 * the player write a picture, decodes it and hands it to the caller's accept function, again and
 * again until one passes or time runs out. The measuring functions keep no state, so they serve
 * inside accept as well as on the image left afterwards. They read rgba as rows of four bytes per
 * pixel without padding.
 */
#include "PlayerScreenshots.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "PlayerProcess.h"

namespace PlayerTesting {

std::size_t WhitePixels(const Orvek::DecodedImage& image, double left, double top, double width, double height)
{
    const auto column = [&](double fraction) {
        return static_cast<uint32_t>(std::clamp(fraction, 0.0, 1.0) * image.width);
    };
    const auto row = [&](double fraction) {
        return static_cast<uint32_t>(std::clamp(fraction, 0.0, 1.0) * image.height);
    };
    // Each edge is clamped by itself, so a rectangle hanging over the border is cut there. The end
    // is exclusive: left 0.25 and width 0.5 of 200 columns give columns 50 to 149.
    const uint32_t x0 = column(left), x1 = column(left + width), y0 = row(top), y1 = row(top + height);
    if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return 0;
    }
    std::size_t count = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
            count += image.rgba[i] > 240 && image.rgba[i + 1] > 240 && image.rgba[i + 2] > 240 ? 1 : 0;
        }
    }
    return count;
}

MeanColour RegionMean(const Orvek::DecodedImage& image, double left, double top, double width, double height)
{
    const auto column = [&](double fraction) {
        return static_cast<uint32_t>(std::clamp(fraction, 0.0, 1.0) * image.width);
    };
    const auto row = [&](double fraction) {
        return static_cast<uint32_t>(std::clamp(fraction, 0.0, 1.0) * image.height);
    };
    const uint32_t x0 = column(left), x1 = column(left + width), y0 = row(top), y1 = row(top + height);
    MeanColour mean;
    // An empty rectangle would make the division below one by 0, and a short buffer would be read
    // past its end.
    if (x1 <= x0 || y1 <= y0 || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return mean;
    }
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * image.width + x) * 4;
            mean.r += image.rgba[i];
            mean.g += image.rgba[i + 1];
            mean.b += image.rgba[i + 2];
        }
    }
    const double count = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
    return mean;
}

double LitShare(const Orvek::DecodedImage& image)
{
    // The -1 sets a missing picture apart from a wholly black one, which gives 0.
    if (image.rgba.empty()) {
        return -1.0;
    }
    size_t lit = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0) {
            ++lit;
        }
    }
    return static_cast<double>(lit) / static_cast<double>(image.rgba.size() / 4);
}

bool ScreenshotUntil(const PlayerProcess& player, const std::filesystem::path& png,
                     const std::function<bool(const Orvek::DecodedImage&)>& accept, Orvek::DecodedImage& image,
                     double seconds)
{
    image = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The first attempt runs even when seconds is 0. The deadline is checked only between
    // attempts, so a slow one can overrun it.
    for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
        if (!first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        bool ok = false;
        player.Tool("screenshot " + png.string(), ok);
        Orvek::DecodedImage shot;
        if (!ok || !Orvek::DecodeImageFile(png.string(), shot) || shot.rgba.empty()) {
            continue;
        }
        // Stored before accept is asked, so a caller can still report on the last picture after a
        // failed wait.
        image = std::move(shot);
        if (accept(image)) {
            return true;
        }
    }
    return false;
}

} // namespace PlayerTesting
