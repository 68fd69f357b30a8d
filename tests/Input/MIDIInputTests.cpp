/*
 * Checks the path of MIDI messages from a device callback to per-frame queries. A fake device
 * layer keeps the callback that MIDIInput hands it, so a test can send packed messages as a driver
 * would. Messages wait in a queue until Update makes them the events of the current frame and
 * stores controller values in a lasting table. The tests cover that split, sending from another
 * thread, and opening and closing devices. The last one uses the real system layer and is skipped
 * on machines that have MIDI devices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Input/MIDIInput.h"
#include "Platform/MidiDeviceLayer.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::InputSystem::MIDIInput;

/// A device layer with named devices; Send delivers a message as the open device would.
class FakeMidiLayer final : public Orvek::Platform::IMidiDeviceLayer {
public:
    // Kept outside the layer because MIDIInput owns the layer; the test can still read and change
    // this state through its own copy of the object.
    struct Shared {
        std::vector<std::string> names{"Keys: Port 1", ""}; ///< "" stands for a device without a readable name
        // Index of the open device, or -1 for none.
        int opened = -1;
        int closes = 0;
        MessageCallback callback;
    };

    explicit FakeMidiLayer(Shared& shared) : m_Shared(shared) {}

    uint32_t GetDeviceCount() override { return static_cast<uint32_t>(m_Shared.names.size()); }
    // Fails for an index out of range as well as for an empty name, leaving outName untouched in
    // both cases.
    bool GetDeviceName(uint32_t index, std::string& outName) override
    {
        if (index >= m_Shared.names.size() || m_Shared.names[index].empty()) {
            return false;
        }
        outName = m_Shared.names[index];
        return true;
    }
    bool Open(uint32_t index, MessageCallback onMessage, uint32_t& outError) override
    {
        if (index >= m_Shared.names.size()) {
            // An arbitrary code that the failed-open test finds again in the log message.
            outError = 19;
            return false;
        }
        m_Shared.opened = static_cast<int>(index);
        m_Shared.callback = std::move(onMessage);
        return true;
    }
    void Close() override
    {
        // Counts each call, even with nothing open, so a needless second close shows up in the
        // total. Dropping the callback means that sending after a close throws instead of passing
        // unnoticed.
        ++m_Shared.closes;
        m_Shared.opened = -1;
        m_Shared.callback = nullptr;
    }

private:
    Shared& m_Shared;
};

// Packs the status into the low byte and the data bytes above it: (0x93, 60, 100) becomes
// 0x643C93. The low four bits of the status are the channel, counted from 0.
constexpr uint32_t Message(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
}

class MIDIInputTest : public ::testing::Test {
protected:
    // The device is opened here because Send has no callback to call before that.
    void SetUp() override
    {
        ASSERT_TRUE(midi.Initialize());
        ASSERT_TRUE(midi.OpenDevice(0));
    }

    void Send(uint32_t message) { shared.callback(message); }

    // Declared before midi, whose layer keeps a reference to it, so it is built first and
    // destroyed last.
    FakeMidiLayer::Shared shared;
    MIDIInput midi{std::make_unique<FakeMidiLayer>(shared)};
};

TEST_F(MIDIInputTest, QueriesSeeOnlyThisFramesEvents)
{
    Send(Message(0x93, 60, 100)); // note on, channel 3
    Send(Message(0x90, 62, 0));   // note on with velocity 0: a note off
    Send(Message(0x81, 64, 40));  // note off, channel 1
    Send(Message(0xB2, 7, 90));   // control change, channel 2
    EXPECT_FALSE(midi.IsNoteOn(60)) << "not before the update";
    midi.Update();
    EXPECT_EQ(midi.GetEventCount(), 4u);
    // The queries run while this array is being filled, so they all see the frame before the next
    // Update. Leaving out the channel matches any channel, and a channel of 16 or a controller of
    // 128 lies outside the table and reads as 0.
    const struct {
        const char* query;
        int result;
        int expected;
    } cases[] = {
        {"note on 60, any channel", midi.IsNoteOn(60), 1},
        {"note on 60, channel 3", midi.IsNoteOn(60, 3), 1},
        {"note on 60, channel 0", midi.IsNoteOn(60, 0), 0},
        {"velocity 60", midi.GetNoteVelocity(60), 100},
        {"velocity 62 (velocity 0)", midi.GetNoteVelocity(62), 0},
        {"note on 62 (velocity 0)", midi.IsNoteOn(62), 0},
        {"note off 62 (velocity 0)", midi.IsNoteOff(62), 1},
        {"note off 64, channel 1", midi.IsNoteOff(64, 1), 1},
        {"note off 64, channel 2", midi.IsNoteOff(64, 2), 0},
        {"note off 60", midi.IsNoteOff(60), 0},
        {"cc 7, any channel", midi.GetCC(7), 90},
        {"cc 7, channel 1", midi.GetCC(7, 1), 0},
        {"cc value 7, channel 2", midi.GetCCValue(7, 2), 90},
        {"cc value 7, channel 16", midi.GetCCValue(7, 16), 0},
        {"cc value 128, channel 2", midi.GetCCValue(128, 2), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.query;
    }
    midi.Update();
    EXPECT_FALSE(midi.IsNoteOn(60)) << "the next frame has no events";
    EXPECT_EQ(midi.GetCC(7), 0);
    EXPECT_EQ(midi.GetCCValue(7, 2), 90) << "the table keeps the last value";
}

// GetCC searches the frame's events and stops at the first match, 10, whereas GetCCValue reads the
// table, where 20 has overwritten it.
TEST_F(MIDIInputTest, GetCCAnswersTheFirstValueOfTheFrameGetCCValueTheLast)
{
    Send(Message(0xB0, 1, 10));
    Send(Message(0xB0, 1, 20));
    midi.Update();
    EXPECT_EQ(midi.GetCC(1, 0), 10);
    EXPECT_EQ(midi.GetCCValue(1, 0), 20);
    Send(Message(0xB5, 200, 33)); // a controller byte outside the table: queued, not stored
    midi.Update();
    EXPECT_EQ(midi.GetEventCount(), 1u);
    EXPECT_EQ(midi.GetCC(200), 33);
    // It would have landed on channel 6's controller 72: the table holds only what was sent.
    for (uint8_t channel = 0; channel < 16; ++channel) {
        for (uint8_t controller = 0; controller < 128; ++controller) {
            // With 128 controllers per channel, an unchecked write for channel 5, controller 200
            // would go to 5 * 128 + 200 = 840, which is 6 * 128 + 72. Scanning the whole table
            // also catches a stray write anywhere else.
            const int expected = channel == 0 && controller == 1 ? 20 : 0;
            ASSERT_EQ(midi.GetCCValue(controller, channel), expected) << int(channel) << " " << int(controller);
        }
    }
}

// The producer numbers its messages and the test thread rebuilds the numbers while both run, so a
// lost, repeated or reordered event shows up in next or inOrder.
TEST_F(MIDIInputTest, EventsFromAProducerThreadAreTakenOnceInOrder)
{
    // 16000 is 125 * 128, so the high part goes no further than 124 and both parts fit in a
    // seven-bit MIDI data byte.
    constexpr int kCount = 16000; // numbered through data1 and data2
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            Send(Message(0xB0, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(i / 128)));
        }
        // Set after the last Send, so once the loop sees it every message has been queued.
        done = true;
    });
    int next = 0;
    bool inOrder = true;
    const auto take = [&] {
        midi.Update();
        for (const Orvek::InputSystem::MIDIEvent& event : midi.FrameEvents()) {
            // Once false this stays false, while next keeps counting, so order and total are
            // judged separately.
            inOrder = inOrder && event.data1 + 128 * event.data2 == next;
            ++next;
        }
    };
    while (!done) {
        take();
    }
    producer.join();
    // Collects what was queued between the last pass of the loop and the end of the producer.
    take();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, kCount);
    EXPECT_EQ(midi.GetCCValue((kCount - 1) % 128, 0), (kCount - 1) / 128);
}

TEST_F(MIDIInputTest, OpeningClosesTheOpenDeviceAndAFailedOpenLeavesNoneOpen)
{
    EXPECT_TRUE(midi.IsDeviceOpen());
    EXPECT_EQ(midi.DeviceName(), "Keys: Port 1");
    Send(Message(0xB0, 4, 99));
    // Device 1 has no readable name, which does not stop it from opening; it gets the fallback
    // name, as does index 7, which does not exist.
    ASSERT_TRUE(midi.OpenDevice(1));
    EXPECT_EQ(shared.closes, 1);
    EXPECT_EQ(midi.DeviceName(), "Unknown MIDI Device");
    EXPECT_EQ(midi.GetDeviceName(7), "Unknown MIDI Device");
    EXPECT_EQ(midi.GetCCValue(4, 0), 0) << "opening clears the table";
    midi.Update();
    EXPECT_EQ(midi.GetEventCount(), 1u) << "queued events are kept";

    Orvek::Testing::LogCapture log;
    // Index 2 is past the two fake devices. The open device is closed before the attempt, so a
    // failure leaves nothing open rather than the old device.
    EXPECT_FALSE(midi.OpenDevice(2));
    EXPECT_TRUE(log.Contains("MIDIInput: Failed to open device 2 (error 19)"));
    EXPECT_FALSE(midi.IsDeviceOpen());
    EXPECT_EQ(shared.opened, -1);
    EXPECT_EQ(shared.closes, 2);
    midi.Shutdown();
    EXPECT_EQ(shared.closes, 2) << "nothing left to close";
}

// The ALSA sequencer without /dev/snd/seq, WinMM under Wine: no device, and no error for it.
TEST(SystemMidiDeviceLayerTest, WithoutDevicesThereAreNoneAndOpeningFailsCleanly)
{
    auto layer = Orvek::Platform::CreateSystemMidiDeviceLayer();
    if (layer->GetDeviceCount() != 0) {
        GTEST_SKIP() << "this machine has MIDI devices";
    }
    std::string name;
    EXPECT_FALSE(layer->GetDeviceName(0, name));
    uint32_t error = 0;
    EXPECT_FALSE(layer->Open(
        0, [](uint32_t) {}, error));
    EXPECT_NE(error, 0u);
    // Closing after a failed open has to be harmless.
    layer->Close();

    Orvek::Testing::LogCapture log;
    MIDIInput midi;
    // Having no devices is not a failure of Initialize; it is opening one that fails.
    EXPECT_TRUE(midi.Initialize());
    EXPECT_TRUE(log.Contains("MIDIInput initialized (0 devices found)"));
    EXPECT_FALSE(midi.OpenDevice(0));
    EXPECT_FALSE(midi.IsDeviceOpen());
}

} // namespace
