#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Input/MIDIControl.h"

namespace Orvek::Platform {
class IMidiDeviceLayer;
}

// One MIDI input device: messages arrive on the device layer's thread, are queued under a mutex and taken by
// the main thread once a frame as that frame's events, which the queries search. Control changes also go to a
// table of the last value of each controller, kept across frames.
namespace Orvek::InputSystem {

struct MIDIEvent {
    uint8_t status = 0;  ///< with the channel bits cleared: 0x80 note off, 0x90 note on, 0xB0 control change
    uint8_t channel = 0; ///< 0-15
    uint8_t data1 = 0;   ///< note or controller
    uint8_t data2 = 0;   ///< velocity or value
};

class MIDIInput final : public IMIDIControl {
public:
    /// Reads the system's devices (the ALSA sequencer).
    MIDIInput();
    /// Reads through layer.
    explicit MIDIInput(std::unique_ptr<Platform::IMidiDeviceLayer> layer);
    ~MIDIInput();
    MIDIInput(const MIDIInput&) = delete;
    MIDIInput& operator=(const MIDIInput&) = delete;

    bool Initialize();
    /// Closes the device.
    void Shutdown();
    /// Takes the events received since the last update as this frame's (main thread).
    void Update();

    uint32_t GetDeviceCount() override;
    /// "Unknown MIDI Device" when the name cannot be read.
    std::string GetDeviceName(uint32_t device) override;
    /// Closes the open device first; false (logged) leaves none open. Clears the controller table.
    bool OpenDevice(uint32_t device) override;
    void CloseDevice() override;

    bool IsNoteOn(uint8_t note, uint8_t channel = kAnyChannel) const override;
    /// A note-off, or a note-on with velocity 0.
    bool IsNoteOff(uint8_t note, uint8_t channel = kAnyChannel) const override;
    uint8_t GetNoteVelocity(uint8_t note, uint8_t channel = kAnyChannel) const override;
    /// The first matching control change of this frame; 0 when none.
    uint8_t GetCC(uint8_t controller, uint8_t channel = kAnyChannel) const override;
    /// The last value ever received on that channel (not any channel); 0 past channel 15 or controller 127.
    uint8_t GetCCValue(uint8_t controller, uint8_t channel = 0) const override;

    /// One short message, packed status | data1 << 8 | data2 << 16 (the device layer's thread).
    void OnMidiData(uint32_t packedMessage);

    bool IsDeviceOpen() const override { return m_DeviceOpen; }
    const std::string& DeviceName() const { return m_DeviceName; }
    std::size_t GetEventCount() const override { return m_FrameEvents.size(); }
    /// This frame's events in arrival order (main thread).
    const std::vector<MIDIEvent>& FrameEvents() const { return m_FrameEvents; }

private:
    std::unique_ptr<Platform::IMidiDeviceLayer> m_Layer;
    bool m_Initialized = false;
    bool m_DeviceOpen = false;
    std::string m_DeviceName;
    std::vector<MIDIEvent> m_PendingEvents; ///< guarded by m_QueueMutex
    std::vector<MIDIEvent> m_FrameEvents;   ///< main thread only
    std::mutex m_QueueMutex;
    std::array<std::atomic<uint8_t>, 16 * 128> m_ControllerTable{}; ///< channel * 128 + controller
};

} // namespace Orvek::InputSystem
