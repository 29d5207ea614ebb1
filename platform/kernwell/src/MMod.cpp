/*
 * Keeps an integer modulo a positive base, held in 0 to base − 1. Assignment and offsets go
 * through wrap, single steps roll over by comparison, and remove takes a run of values out of the
 * cycle and renumbers the rest.
 */
#include <kernwell/MMod.h>

#include <kernwell/MMatrixError.h>

#include <algorithm>

MMod::MMod(int value, int base)
{
    if (base <= 0)
        MMatrixError::err("base must be positive");
    _base = base;
    _value = wrap(value);
}

int MMod::wrap(long long v) const
{
    // The remainder takes the sign of v: −3 with base 5 gives −3, then 2.
    long long r = v % _base;
    if (r < 0)
        r += _base;
    return static_cast<int>(r);
}

MMod& MMod::operator=(int value)
{
    _value = wrap(value);
    return *this;
}

MMod& MMod::operator++()
{
    _value = _value + 1 == _base ? 0 : _value + 1;
    return *this;
}

MMod& MMod::operator--()
{
    _value = _value == 0 ? _base - 1 : _value - 1;
    return *this;
}

MMod MMod::operator++(int)
{
    MMod old = *this;
    ++*this;
    return old;
}

MMod MMod::operator--(int)
{
    MMod old = *this;
    --*this;
    return old;
}

MMod& MMod::operator+=(int offset)
{
    _value = wrap(_value + static_cast<long long>(offset));
    return *this;
}

MMod& MMod::operator-=(int offset)
{
    _value = wrap(_value - static_cast<long long>(offset));
    return *this;
}

void MMod::remove(int index, int howmany)
{
    if (howmany < 0)
        MMatrixError::err("howmany must be positive");
    if (howmany >= _base)
        MMatrixError::err("can't remove all values");
    if (howmany == 0)
        return;
    const int start = wrap(index);
    const int end = start + howmany; // one past the run, may pass the base
    const int wrapped = end > _base ? end - _base : 0; // removed at 0 … wrapped − 1
    const int newBase = _base - howmany;
    const auto removed = [&](int e) { return (e >= start && e < end) || e < wrapped; };
    const auto removedBelow = [&](int e) {
        const int tail = e > start ? std::min(e, end) - start : 0;
        return tail + std::min(e, wrapped);
    };
    // With base 10, remove(8, 4) takes out 8, 9, 0 and 1: value 7 becomes 5, while a removed 9
    // gives v = 6.
    int v;
    if (removed(_value))
        v = start - removedBelow(start);
    else
        v = _value - removedBelow(_value);
    _base = newBase;
    // That 6 equals the new base and wraps to 0, the next survivor, so _base must shrink first.
    _value = wrap(v);
}
