#pragma once

#include <widgetry/WGViewModule.h>

/// A module that lays its visible submodules out in a row or a column, in
/// order. A submodule with a fixed extent keeps it (its height in a column,
/// its width in a row); the others share what is left equally. Hidden
/// submodules take no space.
class WG_EXPORT WGContainerModule : public WGViewModule {
public:
    enum class Direction { column, row };

    WGContainerModule(std::string identifier, Direction direction);
    ~WGContainerModule() override;

    Direction direction() const { return _direction; }
    /// Adds `module` after the others, with a fixed extent (0: flexible).
    void addSubmodule(std::shared_ptr<WGViewModule> module, double fixedExtent = 0);
    bool isSubmoduleVisible(const WGViewModule& module) const { return module.isVisible(); }

protected:
    void layoutSubmodules() override;

private:
    Direction _direction;
    std::vector<double> _extents;
};
