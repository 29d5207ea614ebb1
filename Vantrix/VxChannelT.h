#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KernwellFwd.h>

#include <iosfwd>
#include <vector>

/// The renderer's growable sequence of values of one type: the points,
/// planes, indices and numbers that the geometry code passes around. A plain
/// value holding its elements contiguously.
template <class T>
class VxChannelT : public std::vector<T> {
public:
    using std::vector<T>::vector;

    /// Appends value and returns the new element.
    T& append(const T& value)
    {
        this->push_back(value);
        return this->back();
    }
    /// Appends a value-initialised element (a zero plane, a zero point) and
    /// returns it.
    T& append()
    {
        this->emplace_back();
        return this->back();
    }

    int count() const { return static_cast<int>(this->size()); }

    /// For 2-D points: "VxChannel(" then every point as "[x,y]" with ", "
    /// between points, then ")", in the stream's current number format.
    void print(std::ostream& os) const;
};

template <>
VX_EXPORT void VxChannelT<KWVector2<double>>::print(std::ostream& os) const;
