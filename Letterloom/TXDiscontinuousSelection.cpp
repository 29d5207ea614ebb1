/*
 * Keeps character offsets in a vector in insertion order and finds them by linear search. addChar
 * looks before it appends, so removeChar needs to erase only one element.
 */
#include <Letterloom/TXDiscontinuousSelection.h>

#include <algorithm>

void TXDiscontinuousSelection::addChar(std::uint32_t offset)
{
    if (!containsCharOffset(offset))
        _offsets.push_back(offset);
}

void TXDiscontinuousSelection::removeChar(std::uint32_t offset)
{
    if (auto it = std::find(_offsets.begin(), _offsets.end(), offset); it != _offsets.end())
        _offsets.erase(it);
}

void TXDiscontinuousSelection::removeAll() { _offsets.clear(); }

bool TXDiscontinuousSelection::contains(std::uint32_t offset, std::uint32_t& index) const
{
    auto it = std::find(_offsets.begin(), _offsets.end(), offset);
    if (it == _offsets.end())
        return false;
    // Written only on a hit; a miss leaves the caller's value alone. In {7, 3, 9}, 9 is at place
    // 2, and at 1 once 7 is removed.
    index = static_cast<std::uint32_t>(it - _offsets.begin());
    return true;
}

bool TXDiscontinuousSelection::containsCharOffset(std::uint32_t offset) const
{
    return std::find(_offsets.begin(), _offsets.end(), offset) != _offsets.end();
}

std::uint32_t TXDiscontinuousSelection::getCharOffsetAt(std::uint32_t index) const { return _offsets.at(index); }
