/*
 * Supplies the driver used when the ALSA sequencer cannot be opened, so callers still have one to
 * ask and find an empty list.
 */
#include <sonavel/SVMidiDriver.h>

namespace {

// No sequencer: no sources, nothing delivered.
class NullDriver final : public SVMidiDriver {
public:
    std::string name() const override { return "null"; }
    void start(SVMidiSink*) override {}
    std::vector<MIDIEndpointRef> sources() const override { return {}; }
};

} // namespace

std::unique_ptr<SVMidiDriver> SVMidiMakeNullDriver() { return std::make_unique<NullDriver>(); }
