#pragma once

#include <Talvex/TalvexExport.h>

#include <string>

/// What the template browser's outline lists: collection headers,
/// collections, and themes. Each says whether things may be dropped on it
/// and whether it may be removed.
class QV_EXPORT TMBrowserOutlineItem {
public:
    virtual ~TMBrowserOutlineItem();
    virtual bool canAddToItem() const = 0;
    virtual bool canRemoveItem() const = 0;
    /// The name shown in the outline.
    virtual std::string title() const = 0;
};
