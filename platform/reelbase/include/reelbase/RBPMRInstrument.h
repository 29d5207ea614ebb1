#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

/// A named recorder of the performance-measurement facility: an ordered list
/// of key/value items (text, signed 64-bit or double). Items are kept only
/// while the facility is on (RBPMR::isEnabled), and only the newest
/// kMaxItems, so a long session with monitoring on cannot grow without
/// bound. Safe from any thread.
class RB_EXPORT RBPMRInstrument {
public:
    static constexpr std::size_t kMaxItems = 10000;

    struct Item {
        std::string key;
        std::variant<std::string, std::int64_t, double> value;
    };

    explicit RBPMRInstrument(std::string name);

    const std::string& name() const { return _name; }

    void logString(const std::string& key, const std::string& value);
    void logSInt64(const std::string& key, std::int64_t value);
    void logDouble(const std::string& key, double value);

    /// The kept items, oldest first.
    std::vector<Item> items() const;
    void clear();

private:
    void add(Item item);

    const std::string _name;
    mutable std::mutex _mutex;
    std::deque<Item> _items;
};

/// The facility's plain logging calls. A null instrument, key or text value
/// (callers pass null for text that is not ASCII) logs nothing; `extra` is
/// unused (callers pass null).
RB_EXPORT void pmrInstrument_logString(RBPMRInstrument* instrument, const char* key, const char* value, const void* extra);
RB_EXPORT void pmrInstrument_logSInt64(RBPMRInstrument* instrument, const char* key, std::int64_t value, const void* extra);
RB_EXPORT void pmrInstrument_logDouble(RBPMRInstrument* instrument, const char* key, double value, const void* extra);
