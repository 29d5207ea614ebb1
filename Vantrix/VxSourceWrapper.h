#pragma once

#include <Vantrix/VantrixExport.h>

class VxImageSource;

/// Implemented by image sources that stand for another source they hold
/// (a temporal wrapper, for one): inspections such as the graph builder's
/// dumps look through them to what they hold.
class VX_EXPORT VxSourceWrapper {
public:
    virtual ~VxSourceWrapper();
    /// The source held, or null.
    virtual const VxImageSource* wrappedSource() const = 0;
};
