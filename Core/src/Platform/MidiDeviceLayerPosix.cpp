/*
 * Reads MIDI through one ALSA sequencer client that owns a single input port. Open looks the index
 * up in a fresh port list, connects that port to ours and starts a reader thread, which polls the
 * sequencer, packs channel messages and hands them to the callback. Close stops and joins the
 * thread before it disconnects. The sequencer handle is shared by the caller's thread and the
 * reader, so while the reader may run, calls on it are made under one mutex.
 */
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "Logging/Logger.h"
#include "Platform/AlsaLog.h"
#include "Platform/MidiDeviceLayer.h"

namespace Orvek::Platform {

namespace {

struct SequencerPort {
    int client = 0;
    int port = 0;
    std::string name; ///< "client: port"
};

/// Channel messages in the packed short form; 0 for events that are not one (system exclusive among them).
uint32_t PackChannelMessage(const snd_seq_event_t& event)
{
    // The masks keep each data byte to 7 bits. Note-on on channel 2, note 60, velocity 100 gives
    // 0x92 | 0x3C << 8 | 0x64 << 16 = 0x643C92. The status is at least 0x80, so a real message
    // never packs to 0.
    const auto pack = [](uint32_t status, uint32_t channel, uint32_t data1, uint32_t data2) {
        return (status | (channel & 0x0F)) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
    };
    const snd_seq_ev_note_t& note = event.data.note;
    const snd_seq_ev_ctrl_t& control = event.data.control;
    switch (event.type) {
    case SND_SEQ_EVENT_NOTEON: return pack(0x90, note.channel, note.note, note.velocity);
    case SND_SEQ_EVENT_NOTEOFF: return pack(0x80, note.channel, note.note, note.velocity);
    case SND_SEQ_EVENT_KEYPRESS: return pack(0xA0, note.channel, note.note, note.velocity);
    case SND_SEQ_EVENT_CONTROLLER:
        return pack(0xB0, control.channel, static_cast<uint32_t>(control.param), static_cast<uint32_t>(control.value));
    case SND_SEQ_EVENT_PGMCHANGE: return pack(0xC0, control.channel, static_cast<uint32_t>(control.value), 0);
    case SND_SEQ_EVENT_CHANPRESS: return pack(0xD0, control.channel, static_cast<uint32_t>(control.value), 0);
    case SND_SEQ_EVENT_PITCHBEND: {
        // ALSA reports bend as -8192 to 8191, MIDI sends 0 to 16383 in two 7-bit halves: a centred
        // 0 becomes 8192, which is low 0 and high 64.
        const uint32_t bend = static_cast<uint32_t>(control.value + 8192) & 0x3FFF;
        return pack(0xE0, control.channel, bend & 0x7F, bend >> 7);
    }
    default: return 0;
    }
}

class AlsaMidiDeviceLayer final : public IMidiDeviceLayer {
public:
    AlsaMidiDeviceLayer()
    {
        RouteAlsaMessagesToLog();
        // Non-blocking input lets ReadLoop empty the queue and get an error back instead of
        // hanging while it holds the mutex.
        if (snd_seq_open(&m_Sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
            m_Sequencer = nullptr; // no sequencer on this system: no devices
            return;
        }
        snd_seq_set_client_name(m_Sequencer, "Orvek Player");
        // The capabilities are seen from the other clients: they write to this port, which makes
        // it an input here.
        m_Port =
            snd_seq_create_simple_port(m_Sequencer, "MIDI In", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (m_Port < 0) {
            ORVEK_LOG_WARN(EDITOR, "MIDIInput: the sequencer refused an input port (error %d)", m_Port);
            // With the handle null again, ListPorts returns nothing, so Open fails with ENODEV
            // before it uses the missing port.
            snd_seq_close(m_Sequencer);
            m_Sequencer = nullptr;
        }
    }

    ~AlsaMidiDeviceLayer() override
    {
        // The reader uses the handle, so it has to be joined before the handle is closed.
        Close();
        if (m_Sequencer != nullptr) {
            snd_seq_close(m_Sequencer);
        }
    }

    uint32_t GetDeviceCount() override { return static_cast<uint32_t>(ListPorts().size()); }

    bool GetDeviceName(uint32_t index, std::string& outName) override
    {
        // Listed afresh on each call, so an index can name another device once one has been
        // plugged in or removed.
        const std::vector<SequencerPort> ports = ListPorts();
        if (index >= ports.size()) {
            return false;
        }
        outName = ports[index].name;
        return true;
    }

    bool Open(uint32_t index, MessageCallback onMessage, uint32_t& outError) override
    {
        Close();
        const std::vector<SequencerPort> ports = ListPorts();
        if (index >= ports.size()) {
            outError = ENODEV;
            return false;
        }
        const SequencerPort& source = ports[index];
        {
            std::lock_guard<std::mutex> lock(m_SequencerMutex);
            const int result = snd_seq_connect_from(m_Sequencer, m_Port, source.client, source.port);
            if (result < 0) {
                outError = static_cast<uint32_t>(-result);
                return false;
            }
        }
        // Set before the thread starts, since the reader uses the callback without a lock.
        m_Connected = source;
        m_OnMessage = std::move(onMessage);
        m_Stop = false;
        m_Reader = std::thread([this] { ReadLoop(); });
        return true;
    }

    void Close() override
    {
        // A joinable reader is the mark of an open device, so a repeated Close does nothing.
        if (!m_Reader.joinable()) {
            return;
        }
        m_Stop = true;
        // Joined without holding the mutex, because the reader locks it to read events and the two
        // would wait for each other. The message callback must not call Close, as its thread would
        // be joining itself.
        m_Reader.join();
        std::lock_guard<std::mutex> lock(m_SequencerMutex);
        snd_seq_disconnect_from(m_Sequencer, m_Port, m_Connected.client, m_Connected.port);
        m_OnMessage = nullptr;
    }

private:
    std::vector<SequencerPort> ListPorts()
    {
        std::vector<SequencerPort> ports;
        if (m_Sequencer == nullptr) {
            return ports;
        }
        std::lock_guard<std::mutex> lock(m_SequencerMutex);
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_malloc(&clientInfo);
        snd_seq_port_info_malloc(&portInfo);
        const int self = snd_seq_client_id(m_Sequencer);
        // -1 starts the query before client 0; the ports of each client are walked the same way.
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(m_Sequencer, clientInfo) >= 0) {
            const int client = snd_seq_client_info_get_client(clientInfo);
            if (client == SND_SEQ_CLIENT_SYSTEM || client == self) {
                continue;
            }
            snd_seq_port_info_set_client(portInfo, client);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(m_Sequencer, portInfo) >= 0) {
                constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                const unsigned int caps = snd_seq_port_info_get_capability(portInfo);
                if ((caps & kReadable) != kReadable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) {
                    continue;
                }
                const char* clientName = snd_seq_client_info_get_name(clientInfo);
                const char* portName = snd_seq_port_info_get_name(portInfo);
                SequencerPort port;
                port.client = client;
                port.port = snd_seq_port_info_get_port(portInfo);
                port.name = clientName != nullptr && portName != nullptr ? std::string(clientName) + ": " + portName
                                                                         : std::string("Unknown MIDI Device");
                ports.push_back(std::move(port));
            }
        }
        snd_seq_port_info_free(portInfo);
        snd_seq_client_info_free(clientInfo);
        return ports;
    }

    // Polls with a timeout so Close can stop the thread without a message arriving.
    void ReadLoop()
    {
        std::vector<pollfd> descriptors;
        {
            std::lock_guard<std::mutex> lock(m_SequencerMutex);
            descriptors.resize(static_cast<std::size_t>(snd_seq_poll_descriptors_count(m_Sequencer, POLLIN)));
            snd_seq_poll_descriptors(m_Sequencer, descriptors.data(), static_cast<unsigned int>(descriptors.size()),
                                     POLLIN);
        }
        while (!m_Stop) {
            // Timeouts and errors both lead back to the stop flag, so Close waits about 50 ms at
            // most for an idle reader.
            if (poll(descriptors.data(), descriptors.size(), 50) <= 0) {
                continue;
            }
            // One wake-up can cover several events, and those already read into the library's
            // buffer would not wake poll again, so the queue is emptied first.
            for (;;) {
                snd_seq_event_t* event = nullptr;
                int result = 0;
                {
                    std::lock_guard<std::mutex> lock(m_SequencerMutex);
                    result = snd_seq_event_input(m_Sequencer, &event);
                }
                if (result < 0 || event == nullptr) {
                    break; // -EAGAIN: the queue is empty
                }
                if (const uint32_t packed = PackChannelMessage(*event); packed != 0 && m_OnMessage) {
                    // Called without the mutex, so a slow callback does not hold up a device
                    // listing on another thread.
                    m_OnMessage(packed);
                }
            }
        }
    }

    snd_seq_t* m_Sequencer = nullptr;
    int m_Port = -1;
    std::mutex m_SequencerMutex; ///< the sequencer handle is not safe across threads
    SequencerPort m_Connected;
    MessageCallback m_OnMessage;
    std::atomic<bool> m_Stop{false};
    std::thread m_Reader;
};

} // namespace

std::unique_ptr<IMidiDeviceLayer> CreateAlsaMidiDeviceLayer() { return std::make_unique<AlsaMidiDeviceLayer>(); }

std::unique_ptr<IMidiDeviceLayer> CreateSystemMidiDeviceLayer() { return CreateAlsaMidiDeviceLayer(); }

} // namespace Orvek::Platform
