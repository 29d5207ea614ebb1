#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Binary min-heap of entries ordered by their last-use stamps, as used by
/// KWCache to find the least recently used entry.
///
/// The heap holds pointers to entries it does not own. An entry type provides
/// two public fields: `lastUse` (uint64_t, the stamp; stamps are unique) and
/// `heapPosition` (uint64_t, kept equal to the entry's index in the heap).
/// The children of position i are 2i + 1 and 2i + 2.
template <class Entry>
class KWEvictionHeap {
public:
    std::size_t size() const { return _heap.size(); }
    bool empty() const { return _heap.empty(); }
    /// The entry with the smallest stamp; the heap must not be empty.
    Entry* top() const { return _heap.front(); }
    Entry* at(std::size_t position) const { return _heap[position]; }
    void clear() { _heap.clear(); }

    /// Appends an entry and sifts it up to its place.
    void push(Entry* entry)
    {
        entry->heapPosition = _heap.size();
        _heap.push_back(entry);
        siftUp(entry);
    }

    /// Restores the order after the entry's stamp changed: first downwards;
    /// only when it did not move down, upwards.
    void update(Entry* entry)
    {
        if (!siftDown(entry))
            siftUp(entry);
    }

    /// Removes an entry: the last element takes its place and is then put in
    /// order.
    void remove(Entry* entry)
    {
        const std::size_t position = static_cast<std::size_t>(entry->heapPosition);
        Entry* last = _heap.back();
        _heap.pop_back();
        // When the entry was the last element there is nothing to move.
        if (last == entry)
            return;
        _heap[position] = last;
        last->heapPosition = position;
        update(last);
    }

    /// True when every entry knows its position and no parent's stamp is
    /// above a child's. For checks in tests and debugging.
    bool isConsistent() const
    {
        for (std::size_t i = 0; i < _heap.size(); ++i) {
            if (_heap[i]->heapPosition != i)
                return false;
            if (i > 0 && _heap[(i - 1) / 2]->lastUse > _heap[i]->lastUse)
                return false;
        }
        return true;
    }

private:
    void place(Entry* entry, std::size_t position)
    {
        _heap[position] = entry;
        entry->heapPosition = position;
    }

    /// Returns true when the entry moved at least once.
    bool siftDown(Entry* entry)
    {
        bool moved = false;
        std::size_t position = static_cast<std::size_t>(entry->heapPosition);
        const std::size_t count = _heap.size();
        for (;;) {
            const std::size_t left = 2 * position + 1;
            if (left >= count)
                break;
            std::size_t smallest = left;
            const std::size_t right = left + 1;
            if (right < count && _heap[right]->lastUse < _heap[left]->lastUse)
                smallest = right;
            if (!(_heap[smallest]->lastUse < entry->lastUse))
                break;
            place(_heap[smallest], position);
            place(entry, smallest);
            position = smallest;
            moved = true;
        }
        return moved;
    }

    void siftUp(Entry* entry)
    {
        std::size_t position = static_cast<std::size_t>(entry->heapPosition);
        while (position > 0) {
            const std::size_t parent = (position - 1) / 2;
            if (!(_heap[parent]->lastUse > entry->lastUse))
                break;
            place(_heap[parent], position);
            place(entry, parent);
            position = parent;
        }
    }

    std::vector<Entry*> _heap;
};
