/*
 * Gives image filters their shared behaviour: one counted input, one priority, and answers that
 * are mostly forwarded to that input. Questions that have a neutral answer accept a missing input,
 * while the boundary and edge queries throw. Subclasses override setInput when they have to pass
 * the input on to something else.
 */
#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWException.h>

#include <ostream>

VxImageFilter::VxImageFilter() = default;
// KWShared_base can be named here only because it is a virtual base; it is default-constructed
// rather than copied from other.
VxImageFilter::VxImageFilter(const VxImageFilter& other)
    : KWShared_base(), VxImageSource(other), input(other.input), priority(other.priority)
{
}
VxImageFilter& VxImageFilter::operator=(const VxImageFilter& other)
{
    VxImageSource::operator=(other);
    input = other.input;
    priority = other.priority;
    return *this;
}
VxImageFilter::~VxImageFilter() = default;

bool VxImageFilter::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!input)
        throw_KWNullPointerException(false);
    return input->getBoundary(agent, out);
}

bool VxImageFilter::filteredEdges()
{
    if (!input)
        throw_KWNullPointerException(false);
    return input->filteredEdges();
}

bool VxImageFilter::inheritUseSourcePixelSpace()
{
    return true;
}

uint64_t VxImageFilter::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return input ? input->estimateRenderMemory(counted) : 0;
}

void VxImageFilter::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << "VxImageFilter Image source:";
    if (!input) {
        os << " NULL\n";
        return;
    }
    os << '\n';
    input->print(os, indent + 1);
}

void VxImageFilter::adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                             VxPolygon& polygon, KWRect<double>& bounds)
{
    if (input)
        input->adjustCasterLocalToWorld(light, geode, m, polygon, bounds);
}

void VxImageFilter::setInput(VxImageSource* source)
{
    input = source;
}

void VxImageFilter::setPriority(int value)
{
    priority = value;
}

bool VxImageFilter::applyInFilmSpace() const
{
    return true;
}

KWPtr<VxMaterialFilter> VxImageFilter::materialFilter()
{
    return KWPtr<VxMaterialFilter>();
}

// Writes the fields directly instead of calling the virtual setInput, so a subclass that mirrors
// the input elsewhere has to refresh that mirror itself.
void VxImageFilter::copyFrom(const VxImageFilter* other)
{
    if (!other || other == this)
        return;
    input = other->input;
    priority = other->priority;
}
