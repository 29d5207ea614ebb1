/*
 * Wraps three functions of the shadow snippet as calls in a shader graph. Each has an External,
 * built on first use, that records the function's name, result type and arguments; the public
 * methods apply it to their operands and return the resulting node.
 */
#include <Vantrix/VxDepthPeelHelper.h>

#include <Vantrix/VxLightInfo.h>
#include <Vantrix/Shading/YDProgram.h>

namespace {

// The static lambda registers the definition and arguments once, however often peeling is
// requested. The object is never deleted, so the reference stays valid until the process ends.
// Arguments are added in the order in which getPeel passes them.
Tintwork::External& externalPeel()
{
    static Tintwork::External* peel = [] {
        auto* e = new Tintwork::External();
        KWPtr<Tintwork::Snippet> snippet = VxLightInfo::loadShadowSnippet();
        e->define(snippet, KWString("depthPeel"), Tintwork::TypeFloat, Tintwork::ShapeScalar);
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeVec3, KWString("screenNDC"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeSampler2D, KWString("depthMap"));
        return e;
    }();
    return *peel;
}

Tintwork::External& externalPeelDepth()
{
    static Tintwork::External* depth = [] {
        auto* e = new Tintwork::External();
        KWPtr<Tintwork::Snippet> snippet = VxLightInfo::loadShadowSnippet();
        e->define(snippet, KWString("depthPeelDepth"), Tintwork::TypeFloat, Tintwork::ShapeScalar);
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeScalar, KWString("keep"));
        return e;
    }();
    return *depth;
}

Tintwork::External& screenFrag()
{
    static Tintwork::External* frag = [] {
        auto* e = new Tintwork::External();
        KWPtr<Tintwork::Snippet> snippet = VxLightInfo::loadShadowSnippet();
        // No arguments are added, matching the empty call in getScreenFragCoord.
        e->define(snippet, KWString("screenFragCoord"), Tintwork::TypeFloat, Tintwork::ShapeVec2);
        return e;
    }();
    return *frag;
}

} // namespace

Tintwork::VarT<Tintwork::Node> VxDepthPeelHelper::getPeel(const Tintwork::VarT<Tintwork::Node>& coordinate,
                                                          const Tintwork::Sampler& depthMap)
{
    return externalPeel()(coordinate, Tintwork::VarT<Tintwork::Node>(depthMap));
}

Tintwork::VarT<Tintwork::Node> VxDepthPeelHelper::getPeelDepth(const Tintwork::VarT<Tintwork::Node>& keep)
{
    return externalPeelDepth()(keep);
}

Tintwork::VarT<Tintwork::Node> VxDepthPeelHelper::getScreenFragCoord() { return screenFrag()(); }
