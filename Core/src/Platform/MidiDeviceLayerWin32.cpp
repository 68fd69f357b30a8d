/*
 * Wraps WinMM input: Open stores the callback, opens the device and starts it, after which WinMM
 * calls MidiInProc on its own thread and that passes short messages on. The mutex guards only the
 * callback, which Close clears once the device is shut.
 */
#include "Platform/MidiDeviceLayer.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <mutex>

namespace Orvek::Platform {

namespace {

/// WinMM's MIDI input: the callback runs on the system's own thread.
class WinMmMidiDeviceLayer final : public IMidiDeviceLayer {
public:
    ~WinMmMidiDeviceLayer() override { Close(); }

    uint32_t GetDeviceCount() override { return ::midiInGetNumDevs(); }

    bool GetDeviceName(uint32_t index, std::string& outName) override
    {
        MIDIINCAPSA caps{};
        if (::midiInGetDevCapsA(index, &caps, sizeof(caps)) != MMSYSERR_NOERROR) {
            return false;
        }
        // Bounded by the array size in case the name fills it without a terminator.
        outName.assign(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname)));
        return true;
    }

    bool Open(uint32_t index, MessageCallback onMessage, uint32_t& outError) override
    {
        Close();
        {
            std::lock_guard lock(m_CallbackMutex);
            // Stored before the device starts, so the first message already finds it.
            m_OnMessage = std::move(onMessage);
        }
        HMIDIIN handle = nullptr;
        MMRESULT result = ::midiInOpen(&handle, index, reinterpret_cast<DWORD_PTR>(&MidiInProc),
                                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (result == MMSYSERR_NOERROR) {
            result = ::midiInStart(handle);
            if (result != MMSYSERR_NOERROR) {
                ::midiInClose(handle);
            }
        }
        if (result != MMSYSERR_NOERROR) {
            // m_Handle is still null here, so only the callback has to be taken back.
            std::lock_guard lock(m_CallbackMutex);
            m_OnMessage = nullptr;
            outError = result;
            return false;
        }
        m_Handle = handle;
        outError = 0;
        return true;
    }

    void Close() override
    {
        // The mutex is not held during these calls, since a running callback may be waiting for
        // it.
        if (m_Handle != nullptr) {
            ::midiInStop(m_Handle);
            ::midiInReset(m_Handle);
            ::midiInClose(m_Handle);
            m_Handle = nullptr;
        }
        // A callback already running finishes before the lock is had; none starts afterwards.
        std::lock_guard lock(m_CallbackMutex);
        m_OnMessage = nullptr;
    }

private:
    static void CALLBACK MidiInProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        if (message != MIM_DATA) {
            return; // system exclusive and the open/close notices are not delivered
        }
        auto* self = reinterpret_cast<WinMmMidiDeviceLayer*>(instance);
        std::lock_guard lock(self->m_CallbackMutex);
        if (self->m_OnMessage) {
            // WinMM already packs the bytes in the interface's order; the mask drops the unused
            // top byte. The call is made under the mutex, so the callback must not call Open or
            // Close.
            self->m_OnMessage(static_cast<uint32_t>(param1 & 0xFFFFFFu));
        }
    }

    HMIDIIN m_Handle = nullptr;
    std::mutex m_CallbackMutex;
    MessageCallback m_OnMessage;
};

} // namespace

std::unique_ptr<IMidiDeviceLayer> CreateSystemMidiDeviceLayer() { return std::make_unique<WinMmMidiDeviceLayer>(); }

} // namespace Orvek::Platform
