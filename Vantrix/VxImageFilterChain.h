#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWPtr.h>

class VxImageFilter;
class VxImageSource;

/// Filters kept sorted by ascending priority (filters of equal priority in
/// the order they were appended), the first one reading the chain's input
/// and every other one the filter before it. The chain's result is its last
/// filter.
class VX_EXPORT VxImageFilterChain {
public:
    VxImageFilterChain();
    /// An empty chain with a null input, then assignment from other.
    VxImageFilterChain(const VxImageFilterChain& other);
    /// Clones other's filters in order; the input is not copied.
    /// @throws KWException "clone failed (sorry, Dolly)" for a filter whose
    ///         clone is null.
    VxImageFilterChain& operator=(const VxImageFilterChain& other);
    ~VxImageFilterChain();

    /// Appends a share of the filter (an empty pointer for null) and
    /// reconnects the chain.
    void append(VxImageFilter* filter);
    /// Appends a clone of each of other's filters.
    void append(const VxImageFilterChain& other);
    /// Stores the input; with filters, also makes it the first filter's input.
    void setInput(VxImageSource* input);
    VxImageSource* getInput() const;
    /// The first filter. @throws KWBadIndexException on an empty chain.
    VxImageFilter* getHead() const;
    /// The chain's result: the last filter, or the input when there are no
    /// filters.
    VxImageSource* getTail() const;
    /// Sorts by priority and rewires the inputs.
    void connect();

    int length() const { return filters.count(); }
    int size() const { return length(); }
    bool empty() const { return filters.isEmpty(); }
    /// @throws KWBadIndexException outside 0 … length − 1.
    VxImageFilter* operator[](int i) const;
    /// Drops every filter; the input stays.
    void clear();

private:
    KWPtr<VxImageSource> input;
    KWArray<KWPtr<VxImageFilter>> filters;
};
