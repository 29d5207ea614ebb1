#pragma once

#include <roofline/Polychain.h>
#include <roofline/RooflineExport.h>

#include <cstddef>
#include <vector>

namespace roofline {

/// The chains handed to the skeleton, in order.
class RL_EXPORT PolychainVector {
public:
    void addPolychain(const Polychain& chain) { _chains.push_back(chain); }
    std::size_t size() const { return _chains.size(); }
    Polychain& operator[](std::size_t i) { return _chains[i]; }
    const Polychain& operator[](std::size_t i) const { return _chains[i]; }
    Polychain& back() { return _chains.back(); }

    /// The number of vertices of all chains together.
    std::size_t getNoVertices() const
    {
        std::size_t n = 0;
        for (const Polychain& c : _chains)
            n += c.getNoVertices();
        return n;
    }

    std::vector<Polychain>& chains() { return _chains; }
    const std::vector<Polychain>& chains() const { return _chains; }

private:
    std::vector<Polychain> _chains;
};

} // namespace roofline
