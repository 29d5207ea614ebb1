/*
 * Stores MIDI packets in one flat byte buffer: a 4-byte count, then for each packet an 8-byte
 * time, a 2-byte length and the data, without padding and in the machine's byte order. Adding
 * appends a packet and rewrites the count; reading walks the buffer from the front.
 */
#include <sonavel/SVMidi.h>

#include <cstring>

namespace {

constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kHeaderBytes = 8 + 2;

} // namespace

MIDIPacketList::MIDIPacketList() : _bytes(kCountBytes, 0) {}

MIDIPacketList MIDIPacketList::fromBytes(std::vector<std::uint8_t> bytes)
{
    // The bytes are taken unchecked; packets() does the bounds checks when it walks them.
    MIDIPacketList list;
    list._bytes = std::move(bytes);
    return list;
}

bool MIDIPacketList::add(MIDITimeStamp timeStamp, std::span<const std::uint8_t> data)
{
    // The length field has 16 bits, so 65535 bytes is the most one packet holds.
    if (data.size() > 0xFFFF || _bytes.size() < kCountBytes)
        return false;
    const auto length = static_cast<std::uint16_t>(data.size());
    const std::size_t at = _bytes.size();
    // Three data bytes added to an empty list make 4 + 10 + 3 = 17 bytes.
    _bytes.resize(at + kHeaderBytes + data.size());
    std::memcpy(&_bytes[at], &timeStamp, 8);
    std::memcpy(&_bytes[at + 8], &length, 2);
    if (!data.empty())
        std::memcpy(&_bytes[at + kHeaderBytes], data.data(), data.size());
    const std::uint32_t count = numPackets() + 1;
    std::memcpy(_bytes.data(), &count, kCountBytes);
    return true;
}

std::uint32_t MIDIPacketList::numPackets() const
{
    std::uint32_t count = 0;
    if (_bytes.size() >= kCountBytes)
        std::memcpy(&count, _bytes.data(), kCountBytes);
    return count;
}

std::vector<MIDIPacketList::Packet> MIDIPacketList::packets() const
{
    std::vector<Packet> out;
    const std::uint32_t count = numPackets();
    std::size_t at = kCountBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (_bytes.size() < at + kHeaderBytes)
            break;
        Packet packet;
        std::uint16_t length = 0;
        std::memcpy(&packet.timeStamp, &_bytes[at], 8);
        std::memcpy(&length, &_bytes[at + 8], 2);
        // A length running past the list ends the walk.
        if (_bytes.size() - (at + kHeaderBytes) < length)
            break;
        // The span points into this list's buffer, so it must not be used after a later add or
        // after the list is gone.
        packet.data = std::span<const std::uint8_t>(_bytes.data() + at + kHeaderBytes, length);
        out.push_back(packet);
        at += kHeaderBytes + length;
    }
    return out;
}
