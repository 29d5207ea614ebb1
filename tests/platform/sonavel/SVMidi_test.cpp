// MIDI input through the test driver (clients, ports, connections, sources
// that appear later, disposal), the packet-list walk, and the ALSA back-end
// or, where no sequencer exists (CI, containers), the null driver.

#include <sonavel/SVMidi.h>
#include <sonavel/SVMidiDriver.h>
#include <sonavel/SVMidiTestDriver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

// Tests MIDI input at three levels: clients and ports fed by a test driver, the walk over a packet
// list's raw bytes, and whichever driver the machine provides. In the first, bytes injected at a
// source reach readProc through the connected port, and both callbacks record into one Heard
// passed as their refCon, which the assertions then read. The installed driver is state shared by
// the whole process, so the fixture and the last test put it back to none when they end.
struct Heard {
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<void*> connections;
    int notifications = 0;
};

// Copies each packet's bytes, so they can be checked after the callback returns. The connection's
// refCon is stored once per list, not per packet, so the two vectors keep equal lengths only while
// each list holds one packet.
void readProc(const MIDIPacketList* list, void* refCon, void* connRefCon)
{
    auto* heard = static_cast<Heard*>(refCon);
    for (const MIDIPacketList::Packet& p : list->packets())
        heard->packets.emplace_back(p.data.begin(), p.data.end());
    heard->connections.push_back(connRefCon);
}

void notifyProc(void* refCon) { ++static_cast<Heard*>(refCon)->notifications; }

class MidiTest : public testing::Test {
protected:
    MidiTest()
    {
        auto driver = std::make_unique<SVMidiTestDriver>();
        // Taken before the move below, which leaves `driver` empty; the tests add sources and
        // inject bytes through this handle afterwards.
        _control = driver->control();
        SVMidiInstallDriver(std::move(driver));
    }
    ~MidiTest() override { SVMidiInstallDriver(nullptr); }

    std::shared_ptr<SVMidiTestDriver::Control> _control;
};

TEST_F(MidiTest, ConnectedPortsHearTheirSources)
{
    const MIDIEndpointRef a = _control->addSource();
    const MIDIEndpointRef b = _control->addSource();
    Heard heard;
    MIDIClientRef client = 0;
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIClientCreate("Midi Behavior", notifyProc, &heard, &client), kMIDINoError);
    ASSERT_EQ(MIDIInputPortCreate(client, "Input port", readProc, &heard, &port), kMIDINoError);
    EXPECT_EQ(SVMidiDriverName(), "test");
    ASSERT_EQ(MIDIGetNumberOfSources(), 2u);
    EXPECT_EQ(MIDIGetSource(0), a);
    // With two sources the valid indexes are 0 and 1; an index past the end gives 0, not an error
    // code.
    EXPECT_EQ(MIDIGetSource(2), 0u);
    int tag = 0;
    EXPECT_EQ(MIDIPortConnectSource(port, a, &tag), kMIDINoError);
    EXPECT_EQ(MIDIPortConnectSource(port, a, &tag), kMIDINoError); // still one connection
    EXPECT_EQ(MIDIPortConnectSource(port, 12345, nullptr), kMIDIUnknownEndpoint);
    EXPECT_EQ(MIDIPortConnectSource(999, a, nullptr), kMIDIInvalidPort);
    _control->inject(a, {0x90, 60, 100});
    _control->inject(b, {0x90, 61, 100}); // not connected
    // One packet proves two things: the repeated connect did not double the delivery, and the
    // unconnected source b stayed unheard.
    ASSERT_EQ(heard.packets.size(), 1u);
    EXPECT_EQ(heard.packets[0], (std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(heard.connections[0], &tag);
    // A source appearing later is announced; once connected it is heard.
    const MIDIEndpointRef c = _control->addSource();
    // Sources a and b were added before the client existed, so only c counts here.
    EXPECT_EQ(heard.notifications, 1);
    EXPECT_EQ(MIDIPortConnectSource(port, c, nullptr), kMIDINoError);
    _control->inject(c, {0xB0, 7, 127});
    EXPECT_EQ(heard.packets.size(), 2u);
    // Disposed: nothing more arrives.
    EXPECT_EQ(MIDIClientDispose(client), kMIDINoError);
    EXPECT_EQ(MIDIClientDispose(client), kMIDIInvalidClient);
    _control->inject(a, {0x90, 60, 1});
    // Still the one packet from a and the one from c.
    EXPECT_EQ(heard.packets.size(), 2u);
    EXPECT_EQ(MIDIInputPortCreate(client, "Input port", readProc, &heard, &port), kMIDIInvalidClient);
}

TEST(MIDIPacketList, WalksOnlyThePacketsInsideTheList)
{
    MIDIPacketList list;
    const std::uint8_t one[] = {0x90, 60, 100};
    const std::uint8_t two[] = {0x80, 60, 0, 0xB0, 7, 1};
    ASSERT_TRUE(list.add(5, one));
    ASSERT_TRUE(list.add(6, two));
    EXPECT_EQ(list.numPackets(), 2u);
    // A 4-byte count, then for each packet a 10-byte header (8 of time stamp, 2 of length) and its
    // data: 33 bytes, with no padding after the 3-byte packet.
    EXPECT_EQ(list.size(), 4u + 10 + 3 + 10 + 6);
    const auto packets = list.packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].timeStamp, 6u);
    EXPECT_EQ(packets[1].data.size(), 6u);

    struct Case {
        const char* what;
        std::uint16_t secondLength;
        std::uint32_t count;
        // Bytes to keep of the list; 0 keeps them all.
        std::size_t cut;
        std::size_t want;
    };
    const Case cases[] = {
        {"as made", 6, 2, 0, 2},
        {"a length past the end", 60000, 2, 0, 1},
        {"more packets counted than present", 6, 9, 0, 2},
        {"a header cut short", 6, 2, 4 + 10 + 3 + 5, 1},
        {"nothing but the count", 6, 3, 4, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(list.bytes(), list.bytes() + list.size());
        std::memcpy(&bytes[0], &c.count, 4);
        // The second packet starts at 17 and its length at 25. Patching comes before the cut,
        // because a list cut to 4 bytes no longer has this offset.
        std::memcpy(&bytes[4 + 10 + 3 + 8], &c.secondLength, 2);
        if (c.cut)
            bytes.resize(c.cut);
        EXPECT_EQ(MIDIPacketList::fromBytes(bytes).packets().size(), c.want) << c.what;
    }
    EXPECT_EQ(MIDIPacketList::fromBytes({1, 0}).packets().size(), 0u);
    // 70000 bytes do not fit the 16-bit length, whose largest value is 65535.
    EXPECT_FALSE(list.add(0, std::vector<std::uint8_t>(70000)));
}

TEST(MidiDrivers, TheSequencerOpensOrTheNullDriverStandsIn)
{
    SVMidiInstallDriver(nullptr);
    std::string why;
    // Opened directly only to learn which branch to expect; the client below makes the library
    // choose its own driver, and the two must agree.
    std::unique_ptr<SVMidiDriver> alsa = SVMidiOpenAlsaDriver(&why);
    MIDIClientRef client = 0;
    ASSERT_EQ(MIDIClientCreate("Midi Behavior", nullptr, nullptr, &client), kMIDINoError);
    if (alsa) {
        std::cout << "MIDI: the ALSA sequencer opened; " << alsa->sources().size() << " sources\n";
        RecordProperty("midi_driver", "alsa");
        EXPECT_EQ(alsa->name(), "alsa");
        EXPECT_EQ(SVMidiDriverName(), "alsa");
    } else {
        std::cout << "MIDI: no ALSA sequencer here (" << why << "): the null driver\n";
        RecordProperty("midi_driver", "null");
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(SVMidiDriverName(), "null");
        EXPECT_EQ(MIDIGetNumberOfSources(), 0u);
        EXPECT_EQ(MIDIGetSource(0), 0u);
    }
    EXPECT_EQ(MIDIClientDispose(client), kMIDINoError);
    alsa.reset();
    SVMidiInstallDriver(nullptr);
}

} // namespace
