/*
 * Plays the part of a MIDI driver whose sources and packets are made by hand through a shared
 * Control object. Start gives the control its sink and the driver's destructor takes it away;
 * without a sink, changes to the source list are still kept but nobody is told, and injected
 * packets are dropped.
 */
#include <sonavel/SVMidiTestDriver.h>

#include <algorithm>

MIDIEndpointRef SVMidiTestDriver::Control::addSource()
{
    MIDIEndpointRef ref;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ref = _next++;
        _sources.push_back(ref);
    }
    // Notified after the lock is released, because a listener may ask for the sources, which takes
    // the same non-recursive mutex.
    if (SVMidiSink* sink = _sink.load())
        sink->sourcesChanged();
    return ref;
}

void SVMidiTestDriver::Control::removeSource(MIDIEndpointRef source)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _sources.erase(std::remove(_sources.begin(), _sources.end(), source), _sources.end());
    }
    if (SVMidiSink* sink = _sink.load())
        sink->sourcesChanged();
}

void SVMidiTestDriver::Control::inject(MIDIEndpointRef source, const MIDIPacketList& list)
{
    if (SVMidiSink* sink = _sink.load())
        sink->deliver(source, list);
}

void SVMidiTestDriver::Control::inject(MIDIEndpointRef source, std::initializer_list<std::uint8_t> bytes)
{
    MIDIPacketList list;
    // These packets carry time 0.
    list.add(0, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    inject(source, list);
}

std::vector<MIDIEndpointRef> SVMidiTestDriver::Control::sources() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sources;
}

SVMidiTestDriver::SVMidiTestDriver() : _control(std::make_shared<Control>()) {}

// The control may be held beyond the driver's life, so its sink is cleared here.
SVMidiTestDriver::~SVMidiTestDriver() { _control->_sink.store(nullptr); }

void SVMidiTestDriver::start(SVMidiSink* sink) { _control->_sink.store(sink); }

std::vector<MIDIEndpointRef> SVMidiTestDriver::sources() const { return _control->sources(); }
