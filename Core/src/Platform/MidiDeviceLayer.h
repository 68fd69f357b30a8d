#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Orvek::Platform {

/// MIDI input devices of the system, listed by index; one device open at a time. Each short message of the open
/// device arrives packed as status | data1 << 8 | data2 << 16, on a thread of the layer's own; system exclusive
/// messages are not delivered.
class IMidiDeviceLayer {
public:
    using MessageCallback = std::function<void(uint32_t packedMessage)>;

    virtual ~IMidiDeviceLayer() = default;

    virtual uint32_t GetDeviceCount() = 0;
    /// False when the device's name cannot be read (an index past the count among them).
    virtual bool GetDeviceName(uint32_t index, std::string& outName) = 0;
    /// Opens the device and starts delivering its messages to onMessage; false with the system's error code.
    virtual bool Open(uint32_t index, MessageCallback onMessage, uint32_t& outError) = 0;
    /// Stops delivering (no call of the callback runs or starts once it returns) and closes the device.
    virtual void Close() = 0;
};

/// The ALSA sequencer: an input client with a port of its own; the devices are the readable, subscribable
/// ports of the other clients. Without a sequencer (no /dev/snd/seq) it lists no device.
std::unique_ptr<IMidiDeviceLayer> CreateAlsaMidiDeviceLayer();

/// The system's MIDI input: the ALSA sequencer on Linux, WinMM on Windows (its callback on the system's thread).
std::unique_ptr<IMidiDeviceLayer> CreateSystemMidiDeviceLayer();

} // namespace Orvek::Platform
