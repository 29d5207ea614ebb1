#pragma once

#include <kernwell/KernwellExport.h>

/// A position on a ring of `base` elements: a current value in 0 … base − 1
/// that wraps when it is stepped past either end. `remove` takes elements out
/// of the ring while the current value keeps naming the same element.
///
/// Errors throw KWIllegalArgumentException: "base must be positive" for a
/// count that is not positive, "howmany must be positive" for a negative
/// number to remove and "can't remove all values" when that number is not
/// below the count.
class KW_EXPORT MMod {
public:
    /// The value `value` reduced into 0 … base − 1.
    MMod(int value, int base);

    int value() const { return _value; }
    int base() const { return _base; }
    operator int() const { return _value; }

    /// The value `offset` places on, reduced into the ring; the ring keeps its value.
    int operator+(int offset) const { return wrap(_value + static_cast<long long>(offset)); }
    int operator-(int offset) const { return wrap(_value - static_cast<long long>(offset)); }

    MMod& operator=(int value);
    MMod& operator++();
    MMod& operator--();
    MMod operator++(int);
    MMod operator--(int);
    MMod& operator+=(int offset);
    MMod& operator-=(int offset);

    /// Removes `howmany` elements starting at ring position `index` (reduced
    /// into the ring; the run wraps round the end). Elements after the run
    /// move down; the current value follows its element, or lands on the
    /// first removed position when its element was among the removed ones.
    void remove(int index, int howmany);

private:
    int wrap(long long v) const;

    int _value = 0;
    int _base = 1;
};
