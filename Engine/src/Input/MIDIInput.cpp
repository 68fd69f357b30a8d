/*
 * Unpacks MIDI messages from a device layer into events that can be queried for one frame. The
 * layer's callback runs OnMidiData, which stores controller values in an atomic table and queues
 * each event under m_QueueMutex; Update then swaps that queue into m_FrameEvents. The note queries
 * and GetCC scan m_FrameEvents without a lock, so they have to run on the thread that calls
 * Update. GetCCValue reads the table instead, so its answer does not depend on Update.
 */
#include "Input/MIDIInput.h"

#include <utility>

#include "Logging/Logger.h"
#include "Platform/MidiDeviceLayer.h"

namespace Orvek::InputSystem {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;

bool ChannelMatches(const MIDIEvent& event, uint8_t channel)
{
    return channel == MIDIInput::kAnyChannel || event.channel == channel;
}

} // namespace

MIDIInput::MIDIInput() : MIDIInput(Platform::CreateSystemMidiDeviceLayer()) {}

MIDIInput::MIDIInput(std::unique_ptr<Platform::IMidiDeviceLayer> layer) : m_Layer(std::move(layer)) {}

MIDIInput::~MIDIInput() { Shutdown(); }

bool MIDIInput::Initialize()
{
    if (m_Initialized) {
        return true;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(EDITOR, "MIDIInput initialized (%u devices found)", GetDeviceCount());
    return true;
}

void MIDIInput::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    CloseDevice();
    m_Initialized = false;
}

void MIDIInput::Update()
{
    // The swap gives last frame's vector back to the queue, so the lock is held only briefly.
    // Without the clear those old events would be delivered a second time.
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_FrameEvents.swap(m_PendingEvents);
    m_PendingEvents.clear(); // keeps its storage
}

uint32_t MIDIInput::GetDeviceCount() { return m_Layer->GetDeviceCount(); }

std::string MIDIInput::GetDeviceName(uint32_t device)
{
    std::string name;
    return m_Layer->GetDeviceName(device, name) ? name : std::string("Unknown MIDI Device");
}

bool MIDIInput::OpenDevice(uint32_t device)
{
    CloseDevice();
    uint32_t error = 0;
    // The callback holds a raw this, so the device has to be closed before this object goes away.
    if (!m_Layer->Open(
            device, [this](uint32_t message) { OnMidiData(message); }, error)) {
        ORVEK_LOG_ERROR(EDITOR, "MIDIInput: Failed to open device %u (error %u)", device, error);
        return false;
    }
    m_DeviceOpen = true;
    m_DeviceName = GetDeviceName(device);
    // Messages of the new device may already be arriving; the table is zeroed entry by entry, so a value that
    // lands meanwhile is either kept or cleared whole.
    for (std::atomic<uint8_t>& entry : m_ControllerTable) {
        entry.store(0, std::memory_order_relaxed);
    }
    ORVEK_LOG_INFO(EDITOR, "MIDIInput: Opened device '%s'", m_DeviceName.c_str());
    return true;
}

void MIDIInput::CloseDevice()
{
    if (!m_DeviceOpen) {
        return;
    }
    m_Layer->Close();
    m_DeviceOpen = false;
    m_DeviceName.clear();
}

void MIDIInput::OnMidiData(uint32_t packedMessage)
{
    MIDIEvent event;
    // For example 0x00403C91 gives status 0x90, channel 1, note 0x3C (60) and velocity 0x40 (64).
    event.status = static_cast<uint8_t>(packedMessage & 0xF0);
    event.channel = static_cast<uint8_t>(packedMessage & 0x0F);
    event.data1 = static_cast<uint8_t>((packedMessage >> 8) & 0xFF);
    event.data2 = static_cast<uint8_t>((packedMessage >> 16) & 0xFF);
    // A controller byte of 128 or more would land outside the 16 x 128 table: queued, not stored.
    if (event.status == kControlChange && event.data1 < 128) {
        // Channel 2, controller 7 lands at 2 * 128 + 7 = 263; the last slot is 15 * 128 + 127 =
        // 2047.
        m_ControllerTable[event.channel * 128u + event.data1].store(event.data2, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_PendingEvents.push_back(event);
}

// True only in the frame the press arrived in: a key still held from an earlier frame gives false.
bool MIDIInput::IsNoteOn(uint8_t note, uint8_t channel) const { return GetNoteVelocity(note, channel) > 0; }

// Can be true together with IsNoteOn when a key was pressed and released between two updates.
bool MIDIInput::IsNoteOff(uint8_t note, uint8_t channel) const
{
    for (const MIDIEvent& event : m_FrameEvents) {
        const bool off = event.status == kNoteOff || (event.status == kNoteOn && event.data2 == 0);
        if (off && event.data1 == note && ChannelMatches(event, channel)) {
            return true;
        }
    }
    return false;
}

uint8_t MIDIInput::GetNoteVelocity(uint8_t note, uint8_t channel) const
{
    for (const MIDIEvent& event : m_FrameEvents) {
        // Velocity 0 is skipped because it means a release, which leaves a result of 0 free to
        // mean no press.
        if (event.status == kNoteOn && event.data1 == note && event.data2 > 0 && ChannelMatches(event, channel)) {
            return event.data2;
        }
    }
    return 0;
}

uint8_t MIDIInput::GetCC(uint8_t controller, uint8_t channel) const
{
    // A result of 0 can also be a controller that really moved to 0; GetEventCount or FrameEvents
    // tells whether anything arrived.
    for (const MIDIEvent& event : m_FrameEvents) {
        if (event.status == kControlChange && event.data1 == controller && ChannelMatches(event, channel)) {
            return event.data2;
        }
    }
    return 0;
}

uint8_t MIDIInput::GetCCValue(uint8_t controller, uint8_t channel) const
{
    if (channel > 15 || controller > 127) {
        return 0;
    }
    return m_ControllerTable[channel * 128u + controller].load(std::memory_order_relaxed);
}

} // namespace Orvek::InputSystem
