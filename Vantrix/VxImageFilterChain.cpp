/*
 * Keeps a priority-sorted list of filters wired so that the chain's input flows through them from
 * first to last. Appending and assigning both end in connect, which sorts and then hands each
 * filter its predecessor. Empty slots are allowed and are stepped over by the wiring.
 */
#include <Vantrix/VxImageFilterChain.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWException.h>

namespace {

// An empty slot sorts as priority 0, so it lands after filters of negative priority and before
// those of positive priority.
int byPriority(const KWPtr<VxImageFilter>& a, const KWPtr<VxImageFilter>& b)
{
    const int pa = a ? a->getPriority() : 0;
    const int pb = b ? b->getPriority() : 0;
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

[[noreturn]] void badIndex()
{
    KW_THROW(KWBadIndexException, "VxImageFilterChain: bad index");
}

} // namespace

VxImageFilterChain::VxImageFilterChain() = default;

VxImageFilterChain::VxImageFilterChain(const VxImageFilterChain& other)
{
    *this = other;
}

VxImageFilterChain& VxImageFilterChain::operator=(const VxImageFilterChain& other)
{
    if (&other == this)
        return *this;
    // The old filters go before the clones are made, so if a clone fails the chain keeps only
    // those appended up to then.
    filters.resize(0, 0);
    append(other);
    connect();
    return *this;
}

VxImageFilterChain::~VxImageFilterChain() = default;

void VxImageFilterChain::append(VxImageFilter* filter)
{
    const int n = filters.count();
    // Capacity grows to 2n + 1 only when the array is full: starting from none, four appends ask
    // for 1, 3, 3 and 7.
    filters.resize(n + 1, n < filters.capacity() ? filters.capacity() : 2 * n + 1);
    filters[n] = KWPtr<VxImageFilter>(filter);
    connect();
}

void VxImageFilterChain::append(const VxImageFilterChain& other)
{
    // Copy the list first: other may be this chain.
    const KWArray<KWPtr<VxImageFilter>> theirs = other.filters;
    for (const auto& f : theirs) {
        if (!f) {
            append(nullptr);
            continue;
        }
        // A clone may still share its original's input; append rewires it into this chain. The
        // local pointer keeps the clone alive until append has taken its own share.
        KWPtr<VxImageSource> copy = f->clone();
        VxImageFilter* filter = dynamic_cast<VxImageFilter*>(copy.get());
        if (!filter)
            KW_THROW(KWException, "clone failed (sorry, Dolly)");
        append(filter);
    }
}

void VxImageFilterChain::setInput(VxImageSource* source)
{
    input = KWPtr<VxImageSource>(source);
    if (!filters.isEmpty() && filters[0])
        filters[0]->setInput(source);
}

VxImageSource* VxImageFilterChain::getInput() const
{
    return input.get();
}

VxImageFilter* VxImageFilterChain::getHead() const
{
    if (filters.isEmpty())
        badIndex();
    return filters[0].get();
}

VxImageSource* VxImageFilterChain::getTail() const
{
    // Callers take the tail as the chain's result, so an empty chain answers
    // its input.
    if (filters.isEmpty())
        return input.get();
    return filters[filters.count() - 1].get();
}

VxImageFilter* VxImageFilterChain::operator[](int i) const
{
    if (i < 0 || i >= length())
        badIndex();
    return filters[i].get();
}

void VxImageFilterChain::clear()
{
    filters.resize(0, 0);
}

// A filter's setPriority does not notify the chain, so call this after changing a priority to
// restore order and wiring.
void VxImageFilterChain::connect()
{
    if (filters.isEmpty())
        return;
    // Gnome sort: only out-of-order neighbours swap, so equal priorities keep
    // their order of insertion.
    filters.gnomeSort(byPriority);
    VxImageSource* previous = input.get();
    for (auto& f : filters) {
        if (!f)
            continue;
        // An empty slot leaves previous alone: with A, empty, B, the filter B reads A.
        f->setInput(previous);
        previous = f.get();
    }
}
