#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvek::InputSystem {

/// MIDI input as game code reaches it: the devices, opening one, and this frame's notes and controllers. Its
/// owner starts and stops the input and takes each frame's events.
class IMIDIControl {
public:
    /// A channel argument that matches every channel.
    static constexpr uint8_t kAnyChannel = 0xFF;

    virtual ~IMIDIControl() = default;

    virtual uint32_t GetDeviceCount() = 0;
    /// "Unknown MIDI Device" when the name cannot be read.
    virtual std::string GetDeviceName(uint32_t device) = 0;
    /// Closes the open device first; false (logged) leaves none open.
    virtual bool OpenDevice(uint32_t device) = 0;
    virtual void CloseDevice() = 0;
    virtual bool IsDeviceOpen() const = 0;

    virtual bool IsNoteOn(uint8_t note, uint8_t channel) const = 0;
    /// A note-off, or a note-on with velocity 0.
    virtual bool IsNoteOff(uint8_t note, uint8_t channel) const = 0;
    virtual uint8_t GetNoteVelocity(uint8_t note, uint8_t channel) const = 0;
    /// The first matching control change of this frame; 0 when none.
    virtual uint8_t GetCC(uint8_t controller, uint8_t channel) const = 0;
    /// The last value ever received on that channel; 0 past channel 15 or controller 127.
    virtual uint8_t GetCCValue(uint8_t controller, uint8_t channel) const = 0;
    /// Events of this frame.
    virtual std::size_t GetEventCount() const = 0;
};

} // namespace Orvek::InputSystem
