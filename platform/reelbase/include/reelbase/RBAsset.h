#pragma once

#include <reelbase/ReelbaseExport.h>

#include <string>

/// What the movie exporter exports: a project file, named by its path.
class RB_EXPORT RBAsset {
public:
    RBAsset() = default;
    explicit RBAsset(std::string path) : _path(std::move(path)) {}

    const std::string& path() const { return _path; }
    bool isValid() const { return !_path.empty(); }

private:
    std::string _path;
};
