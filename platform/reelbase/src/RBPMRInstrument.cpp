/*
 * Keeps a bounded, mutex-guarded list of key/value items, filled only while RBPMR reports itself
 * enabled. The typed log methods wrap their value in an Item and hand it to add(); the free
 * functions at the end filter null arguments before calling them. Readers get a copy from items(),
 * so they can walk it while other threads go on logging.
 */
#include <reelbase/RBPMRInstrument.h>

#include <reelbase/RBPMR.h>

RBPMRInstrument::RBPMRInstrument(std::string name) : _name(std::move(name)) {}

void RBPMRInstrument::add(Item item)
{
    if (!RBPMR::isEnabled())
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    // The oldest item makes room for the new one, so the list stays within kMaxItems.
    if (_items.size() == kMaxItems)
        _items.pop_front();
    _items.push_back(std::move(item));
}

void RBPMRInstrument::logString(const std::string& key, const std::string& value)
{
    add(Item{key, value});
}

void RBPMRInstrument::logSInt64(const std::string& key, std::int64_t value)
{
    add(Item{key, value});
}

void RBPMRInstrument::logDouble(const std::string& key, double value)
{
    add(Item{key, value});
}

std::vector<RBPMRInstrument::Item> RBPMRInstrument::items() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::vector<Item>(_items.begin(), _items.end());
}

void RBPMRInstrument::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _items.clear();
}

void pmrInstrument_logString(RBPMRInstrument* instrument, const char* key, const char* value, const void* /*extra*/)
{
    // A null value is dropped too, since a std::string cannot be built from a null pointer.
    if (instrument && key && value)
        instrument->logString(key, value);
}

void pmrInstrument_logSInt64(RBPMRInstrument* instrument, const char* key, std::int64_t value, const void* /*extra*/)
{
    if (instrument && key)
        instrument->logSInt64(key, value);
}

void pmrInstrument_logDouble(RBPMRInstrument* instrument, const char* key, double value, const void* /*extra*/)
{
    if (instrument && key)
        instrument->logDouble(key, value);
}
