#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVSimulatedObject.h>

#include <cstdint>

/// One simulated body of a text layer: the i-th base character of the
/// layer's text, as its simulation system presents it. Alive at every time;
/// its identifier is its index.
class TX_EXPORT TXSimulationObject : public QVSimulatedObject {
public:
    explicit TXSimulationObject(std::uint32_t index) : _index(index) {}
    ~TXSimulationObject() override;

    /// A new body with the same index.
    QVSimulatedObject* clone() const override;
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }
    std::uint32_t getID() const override { return _index; }
    std::uint32_t getIndex() const { return _index; }

private:
    std::uint32_t _index;
};
