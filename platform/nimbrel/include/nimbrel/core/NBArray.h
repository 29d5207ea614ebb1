#pragma once

#include <nimbrel/core/NBObject.h>

#include <cstddef>
#include <utility>
#include <vector>

/// A counted array shared between nodes (vertex lists, blur radii, ...):
/// held through `NBRef<NBArray<T>>`; nodes copy what they keep.
template <class T>
class NBArray : public NBObject {
public:
    NBArray() = default;
    explicit NBArray(std::vector<T> values) : _values(std::move(values)) {}
    std::size_t GetCount() const { return _values.size(); }
    const T* GetData() const { return _values.data(); }
    T* GetData() { return _values.data(); }
    void Append(const T& v) { _values.push_back(v); }
    const T& operator[](std::size_t i) const { return _values[i]; }
    T& operator[](std::size_t i) { return _values[i]; }

private:
    std::vector<T> _values;
};
