#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <vector>

/// A set of glyphs of one text layer, not necessarily adjacent: the
/// character offsets in the order they were added, none twice. It knows
/// nothing of the string: offsets are neither validated nor sorted.
class TX_EXPORT TXDiscontinuousSelection {
public:
    TXDiscontinuousSelection() = default;
    TXDiscontinuousSelection(const TXDiscontinuousSelection&) = default;
    TXDiscontinuousSelection& operator=(const TXDiscontinuousSelection&) = default;

    /// Appends offset unless it is held already (it then keeps its place).
    void addChar(std::uint32_t offset);
    /// Removes offset when held; the later offsets keep their order.
    void removeChar(std::uint32_t offset);
    /// Empties the selection (its storage stays for reuse).
    void removeAll();
    /// Whether offset is held; when it is, index receives its place.
    bool contains(std::uint32_t offset, std::uint32_t& index) const;
    bool containsCharOffset(std::uint32_t offset) const;
    /// The offset at selection index; std::out_of_range at or past size().
    std::uint32_t getCharOffsetAt(std::uint32_t index) const;
    std::uint32_t size() const { return static_cast<std::uint32_t>(_offsets.size()); }
    bool empty() const { return _offsets.empty(); }
    /// The offsets in the order they were added.
    const std::vector<std::uint32_t>& offsets() const { return _offsets; }

private:
    std::vector<std::uint32_t> _offsets;
};
