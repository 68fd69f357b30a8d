#include "Networking/NetworkConfig.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Networking {

namespace {

// A settings file is a few hundred bytes; anything near this is not one.
constexpr uint64_t kMaxSettingsBytes = 1024 * 1024;

/// A JSON number or boolean as a whole number, toward zero and saturated at the type's ends.
/// A JSON number, or a boolean as 1 or 0; the library's type error for any other kind.
double Number(const nlohmann::json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    return value.get<double>();
}

template <typename Int>
Int SaturatedWhole(const nlohmann::json& value)
{
    const double number = std::trunc(Number(value));
    if (number <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (number >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(number);
}

float SinglePrecision(const nlohmann::json& value)
{
    const double number = Number(value);
    const double largest = std::numeric_limits<float>::max();
    return number > largest    ? std::numeric_limits<float>::infinity()
           : number < -largest ? -std::numeric_limits<float>::infinity()
                               : static_cast<float>(number);
}

void ReadWhole(const nlohmann::json& object, const char* key, int32_t& field)
{
    if (const auto found = object.find(key); found != object.end()) {
        field = SaturatedWhole<int32_t>(*found);
    }
}

void ReadFloat(const nlohmann::json& object, const char* key, float& field)
{
    if (const auto found = object.find(key); found != object.end()) {
        field = SinglePrecision(*found);
    }
}

/// The object under a group key, or null when the key is missing or holds no object.
const nlohmann::json* Group(const nlohmann::json& root, const char* key)
{
    const auto found = root.find(key);
    return found != root.end() && found->is_object() ? &*found : nullptr;
}

/// Applies every recognised key of root to config; throws the library's type error for a value of the wrong kind.
void Apply(const nlohmann::json& root, NetworkConfig& config)
{
    if (!root.is_object()) {
        return;
    }
    if (const auto found = root.find("port"); found != root.end()) {
        // The port keeps the low 16 bits of the whole number.
        config.port = static_cast<uint16_t>(SaturatedWhole<int64_t>(*found));
    }
    ReadWhole(root, "maxPlayers", config.maxPlayers);
    if (const auto found = root.find("serverIP"); found != root.end()) {
        config.serverIP = found->get<std::string>();
    }
    ReadFloat(root, "syncRate", config.syncRate);
    if (const nlohmann::json* rate = Group(root, "rateLimit")) {
        ReadFloat(*rate, "maxPacketsPerSecond", config.maxPacketsPerSecond);
        ReadFloat(*rate, "maxBytesPerSecond", config.maxBytesPerSecond);
        ReadFloat(*rate, "burstPackets", config.burstPackets);
        ReadFloat(*rate, "burstBytes", config.burstBytes);
    }
    if (const nlohmann::json* security = Group(root, "security")) {
        ReadWhole(*security, "maxViolations", config.maxViolations);
        ReadFloat(*security, "violationWindowSeconds", config.violationWindowSeconds);
        ReadFloat(*security, "banSeconds", config.banSeconds);
        if (const auto found = security->find("kickOnViolation"); found != security->end()) {
            config.kickOnViolation = found->get<bool>();
        }
    }
    if (const nlohmann::json* interpolation = Group(root, "interpolation")) {
        ReadFloat(*interpolation, "interpDelay", config.interpDelay);
        ReadFloat(*interpolation, "predictionCorrectionSpeed", config.predictionCorrectionSpeed);
    }
}

} // namespace

std::string NetworkConfig::GetDefaultPath()
{
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    return Platform::PathToUtf8(working / "config" / "network_settings.json");
}

bool NetworkConfig::LoadFromFile(const std::string& path)
{
    const std::string chosen = path.empty() ? GetDefaultPath() : path;
    std::error_code error;
    const bool exists = std::filesystem::exists(Platform::PathFromUtf8(chosen), error);
    if (error) {
        ORVEK_LOG_WARN(NET, "NetworkConfig: Failed to open '%s' for reading", chosen.c_str());
        return false;
    }
    if (!exists) {
        return false;
    }
    std::string text;
    const FileReadStatus status = ReadRegularFile(Platform::PathFromUtf8(chosen), text, kMaxSettingsBytes);
    if (status == FileReadStatus::NotFound) {
        return false;
    }
    if (status != FileReadStatus::Ok) {
        ORVEK_LOG_WARN(NET, "NetworkConfig: Failed to open '%s' for reading", chosen.c_str());
        return false;
    }
    // Parsed into a copy, so a value of the wrong kind halfway through the file changes nothing.
    NetworkConfig loaded = *this;
    try {
        // The stream reader takes one value and leaves what follows it unread.
        std::istringstream stream(text);
        nlohmann::json root;
        stream >> root;
        Apply(root, loaded);
    } catch (const nlohmann::json::exception& failure) {
        ORVEK_LOG_WARN(NET, "NetworkConfig: Failed to parse '%s' (%s)", chosen.c_str(), failure.what());
        return false;
    }
    *this = std::move(loaded);
    ORVEK_LOG_INFO(NET, "NetworkConfig: Loaded settings from '%s'", chosen.c_str());
    return true;
}

} // namespace Orvek::Networking
