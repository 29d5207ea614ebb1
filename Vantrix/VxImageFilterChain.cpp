#include <Vantrix/VxImageFilterChain.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWException.h>

namespace {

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
    filters.clear();
    append(other);
    connect();
    return *this;
}

VxImageFilterChain::~VxImageFilterChain() = default;

void VxImageFilterChain::append(VxImageFilter* filter)
{
    filters.emplace_back(filter);
    connect();
}

void VxImageFilterChain::append(const VxImageFilterChain& other)
{
    // Copy the list first: other may be this chain.
    const std::vector<KWPtr<VxImageFilter>> theirs = other.filters;
    for (const auto& f : theirs) {
        if (!f) {
            append(nullptr);
            continue;
        }
        KWPtr<VxImageSource> copy = f->clone();
        VxImageFilter* filter = dynamic_cast<VxImageFilter*>(copy.get());
        if (!filter)
            KW_THROW(KWException, "clone failed (sorry, Dolly)");
        append(filter);
    }
}

void VxImageFilterChain::setInput(VxImageSource* source)
{
    input = source;
    if (!filters.empty() && filters.front())
        filters.front()->setInput(source);
}

VxImageSource* VxImageFilterChain::getInput() const
{
    return input.get();
}

VxImageFilter* VxImageFilterChain::getHead() const
{
    if (filters.empty())
        badIndex();
    return filters.front().get();
}

VxImageFilter* VxImageFilterChain::getTail() const
{
    if (filters.empty())
        badIndex();
    return filters.back().get();
}

VxImageFilter* VxImageFilterChain::operator[](int i) const
{
    if (i < 0 || i >= length())
        badIndex();
    return filters[static_cast<std::size_t>(i)].get();
}

VxImageSource* VxImageFilterChain::getOutput() const
{
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
        if (*it)
            return it->get();
    return input.get();
}

void VxImageFilterChain::clear()
{
    filters.clear();
}

void VxImageFilterChain::connect()
{
    if (filters.empty())
        return;
    // Gnome sort: only out-of-order neighbours swap, so equal priorities keep
    // their order of insertion.
    std::size_t i = 1;
    while (i < filters.size()) {
        if (i == 0 || byPriority(filters[i - 1], filters[i]) <= 0) {
            ++i;
        } else {
            std::swap(filters[i - 1], filters[i]);
            --i;
        }
    }
    VxImageSource* previous = input.get();
    for (auto& f : filters) {
        if (!f)
            continue;
        f->setInput(previous);
        previous = f.get();
    }
}
