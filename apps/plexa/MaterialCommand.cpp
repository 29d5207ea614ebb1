// plexa material FILE [--layer ID|NAME] [--json]: the materials of each 3D
// text style of a project: name, identifier, facets and the layers from the
// top of the stack down with their kind and whether they are on.
// plexa material --library [--json]: the material description library.
// plexa material FILE --preview -o PNG: each material's preview picture.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "ScratchPreferences.h"

#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishOperators.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>
#include <Vantrix/SamplerAttributes.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <kernwell/KWColorSpaceCache.h>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelUint16.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace plexa {

namespace {

const char* layerKind(const QVChannelBase* layer)
{
    if (dynamic_cast<const QVMaterialFlatLayer*>(layer))
        return "flat";
    if (dynamic_cast<const QVMaterialDiffuseLayer*>(layer))
        return "diffuse";
    if (dynamic_cast<const QVMaterialEmissiveLayer*>(layer))
        return "emissive";
    if (dynamic_cast<const QVMaterialFresnelLayer*>(layer))
        return "fresnel";
    if (dynamic_cast<const QVMaterialSpecularLayer*>(layer))
        return "specular";
    if (dynamic_cast<const QVMaterialBumpMapLayer*>(layer))
        return "bump";
    if (dynamic_cast<const QVMaterialSubstanceLayer*>(layer))
        return "substance";
    if (dynamic_cast<const QVMaterialPaintLayer*>(layer))
        return "paint";
    if (dynamic_cast<const QVMaterialFinishLayer*>(layer))
        return "finish";
    if (dynamic_cast<const QVMaterialDistressLayer*>(layer))
        return "distress";
    return "other";
}

// --- The renderer material of a build ------------------------------------------------

std::string className(const void* object, const std::type_info& type)
{
    if (!object)
        return {};
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

/// An operator and the operators it wraps, outermost first.
std::vector<std::string> operatorChain(const KWPtr<VxMaterialLayerOperator>& op)
{
    std::vector<std::string> chain;
    VxMaterialLayerOperator* at = op.get();
    while (at && chain.size() < 32) {
        chain.push_back(className(at, typeid(*at)));
        VxMaterialLayerOperator* next = nullptr;
        if (auto* up = dynamic_cast<ApplyGlossinessUp*>(at))
            next = up->next.get();
        else if (auto* down = dynamic_cast<ApplyGlossinessDown*>(at))
            next = down->next.get();
        else if (auto* reflect = dynamic_cast<ApplyReflectivity*>(at))
            next = reflect->next.get();
        at = next;
    }
    return chain;
}

struct BuiltLayer {
    std::string kind;
    bool onlyWhereOpaque = false;
    std::vector<std::pair<std::string, std::vector<std::string>>> operators;
};

struct BuiltSampler {
    std::string name;
    bool hasAttributes = false;
    SamplerAttributes attributes;
};

struct BuiltEnvironment {
    std::string kind = "none"; // "none", "gradient" or "images"
    std::string set;           // the image set's name
    std::int32_t faceSize = 0; // the sharp specular cube map's face, in pixels
    double normalization = 1.0;
};

struct BuiltMaterial {
    std::vector<BuiltLayer> layers;
    std::vector<std::pair<std::string, std::string>> uniforms;
    std::vector<BuiltSampler> samplers;
    BuiltEnvironment environment;
};

BuiltMaterial buildMaterial(const QVLayeredMaterial& m)
{
    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    QVRenderGraphState state;
    QVMaterialConstructionInfo info;
    QVMaterialStatistics statistics;
    BuiltMaterial built;
    KWPtr<VxMaterial> made = m.makeVxMaterial(params, state, info, statistics);
    auto* layered = dynamic_cast<VxLayeredMaterial*>(made.get());
    if (!layered)
        return built;
    for (const KWPtr<VxMaterialLayer>& layer : layered->getLayers()) {
        BuiltLayer row;
        row.kind = layer->kindName();
        row.onlyWhereOpaque = layer->onlyWhereOpaque;
        auto add = [&](const char* slot, const KWPtr<VxMaterialLayerOperator>& op) {
            if (op)
                row.operators.push_back({slot, operatorChain(op)});
        };
        if (auto* base = dynamic_cast<SpecularMaterialLayerBase*>(layer.get())) {
            add("glossiness", base->glossinessOperator);
            add("reflectivity", base->reflectivityOperator);
        }
        if (auto* specular = dynamic_cast<SpecularMaterialLayer*>(layer.get())) {
            add("color", specular->colorOperator);
            add("attenuation", specular->attenuationOperator);
            add("fresnel", specular->fresnelOperator);
            add("normal", specular->normalOperator);
        }
        built.layers.push_back(std::move(row));
    }
    for (const VxMaterial::UniformValue& u : layered->getUniformValues())
        if (u.uniform)
            built.uniforms.push_back({std::string(u.uniform->name.str()), std::string(u.value.repr().str())});
    // The samplers with their attributes, by name (their own order is their
    // addresses').
    std::vector<VxMaterialSamplerInfo*> infos;
    layered->getSamplerInfos(infos);
    bool cubeMaps = false, gradients = false;
    for (const VxMaterialSamplerInfo* info : infos) {
        const Tintwork::SamplerNode* node = info ? info->sampler.get() : nullptr;
        if (!node)
            continue;
        built.samplers.push_back({std::string(node->repr().str()), info->hasAttributes, info->attributes});
        const bool used = info->hasAttributes && info->attributes.used;
        if (node == VxLayeredMaterial::textureSpecEnvCubeMap().get())
            cubeMaps = cubeMaps || used;
        if (node == VxLayeredMaterial::textureSpecEnvGradient().get())
            gradients = gradients || used;
    }
    std::sort(built.samplers.begin(), built.samplers.end(),
              [](const BuiltSampler& a, const BuiltSampler& b) { return a.name < b.name; });
    // The environment the build bound: an image set's cube maps, a gradient's
    // images or none, with the normalisation the build applies.
    BuiltEnvironment& environment = built.environment;
    if (cubeMaps) {
        environment.kind = "images";
        auto* style = dynamic_cast<QVStyle*>(m.getOwner());
        QV3DExtrusionProperties* extrusion = style ? style->getQV3DExtrusionProperties() : nullptr;
        if (extrusion) {
            const std::int32_t index = extrusion->getEnvironmentMapSelectionChannel().getValueAsInt(kCMTimeZero);
            if (const char* name = QVLayeredMaterial::environmentSetName(index))
                environment.set = name;
        }
        environment.faceSize = QVLayeredMaterial::specularEnvironmentFaceSize(QVMaterialLayerBase::calcTextureScale(),
                                                                               params.getRenderQuality());
    } else if (gradients) {
        environment.kind = "gradient";
    }
    for (const VxMaterial::UniformValue& u : layered->getUniformValues())
        if (u.uniform && u.uniform == VxLayeredMaterial::environmentNormalization().get()) {
            double value = 1.0;
            if (std::sscanf(std::string(u.value.repr().str()).c_str(), "float(%lf)", &value) == 1)
                environment.normalization = value;
        }
    return built;
}

std::string builtJSON(const BuiltMaterial& b)
{
    std::string out = "{\"layers\": [";
    for (std::size_t i = 0; i < b.layers.size(); ++i) {
        const BuiltLayer& l = b.layers[i];
        out += std::string(i ? ", " : "") + "{\"kind\": " + jsonText(l.kind) +
               ", \"onlyWhereOpaque\": " + (l.onlyWhereOpaque ? "true" : "false") + ", \"operators\": {";
        for (std::size_t o = 0; o < l.operators.size(); ++o) {
            out += std::string(o ? ", " : "") + jsonText(l.operators[o].first) + ": [";
            for (std::size_t c = 0; c < l.operators[o].second.size(); ++c)
                out += std::string(c ? ", " : "") + jsonText(l.operators[o].second[c]);
            out += "]";
        }
        out += "}}";
    }
    out += "], \"uniforms\": [";
    for (std::size_t i = 0; i < b.uniforms.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonText(b.uniforms[i].first) +
               ", \"value\": " + jsonText(b.uniforms[i].second) + "}";
    out += "], \"samplers\": [";
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    for (std::size_t i = 0; i < b.samplers.size(); ++i) {
        const BuiltSampler& s = b.samplers[i];
        const SamplerAttributes& a = s.attributes;
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonText(s.name) +
               ", \"hasAttributes\": " + flag(s.hasAttributes) + ", \"used\": " + flag(a.used) +
               ", \"wrapMode\": " + std::to_string(int(a.wrapMode)) + ", \"triplanar\": " + flag(a.triplanar) +
               ", \"rotateSideTexture\": " + flag(a.rotateSideTexture) + ", \"invert\": " + flag(a.invert) +
               ", \"bumpKind\": " + std::to_string(a.bumpKind) + ", \"bumpIsHeight\": " + flag(a.bumpIsHeight) +
               ", \"mipmap\": " + flag(a.mipmap) + ", \"placementBasis\": " + std::to_string(a.placementBasis) +
               ", \"gradient\": " + flag(a.gradient) + ", \"checkTransparency\": " + flag(a.checkTransparency) + "}";
    }
    const BuiltEnvironment& e = b.environment;
    out += "], \"environment\": {\"kind\": " + jsonText(e.kind) +
           ", \"set\": " + (e.set.empty() ? std::string("null") : jsonText(e.set)) +
           ", \"faceSize\": " + std::to_string(e.faceSize) + ", \"normalization\": " + jsonNumber(e.normalization) +
           "}";
    return out + "}";
}

void printBuilt(const BuiltMaterial& b)
{
    std::printf("  build: %zu renderer layers\n", b.layers.size());
    for (const BuiltLayer& l : b.layers) {
        std::printf("    %s%s\n", l.kind.c_str(), l.onlyWhereOpaque ? " (only where opaque)" : "");
        for (const auto& [slot, chain] : l.operators) {
            std::printf("      %s:", slot.c_str());
            for (const std::string& c : chain)
                std::printf(" %s", c.c_str());
            std::printf("\n");
        }
    }
    for (const auto& [name, value] : b.uniforms)
        std::printf("    %s = %s\n", name.c_str(), value.c_str());
    for (const BuiltSampler& s : b.samplers) {
        const SamplerAttributes& a = s.attributes;
        std::printf("    sampler %s: %s, wrap %d%s%s%s, bump %d%s%s, basis %d%s%s\n", s.name.c_str(),
                    a.used ? "used" : "unused", int(a.wrapMode), a.triplanar ? ", triplanar" : "",
                    a.rotateSideTexture ? ", side rotated" : "", a.invert ? ", inverted" : "", a.bumpKind,
                    a.bumpIsHeight ? " (height)" : "", a.mipmap ? ", mipmapped" : "", a.placementBasis,
                    a.gradient ? ", gradient" : "", a.checkTransparency ? ", transparency checked" : "");
    }
    const BuiltEnvironment& e = b.environment;
    if (e.kind == "images")
        std::printf("    environment: images %s, faces %d pixels, normalisation %g\n", e.set.c_str(), e.faceSize,
                    e.normalization);
    else
        std::printf("    environment: %s\n", e.kind.c_str());
}

// --- The description library ---------------------------------------------------

struct LibraryKind {
    std::string name;
    /// (tag or -1 when none, "ui name") of each subtype.
    std::vector<std::pair<long long, std::string>> subtypes;
};

struct LibrarySection {
    std::string name;
    std::vector<LibraryKind> kinds;
};

struct LibraryAsset {
    std::string name, subdir, extension, path;
    std::uint32_t width = 0, height = 0;
    bool transparent = false;
    bool found = false;
};

void addSubtypes(const rt::PropertyList& descriptions, LibraryKind& kind)
{
    if (!descriptions.isArray())
        return;
    for (const rt::PropertyList& d : descriptions.array())
        kind.subtypes.emplace_back(QVDescriptionHas(d, "tag") ? QVDescriptionInt(d, "tag", 0) : -1,
                                   QVDescriptionString(d, "ui name"));
}

std::vector<LibrarySection> librarySections()
{
    std::vector<LibrarySection> sections;
    for (const char* name : {"substance", "distress"}) {
        LibrarySection section{name, {}};
        const rt::PropertyList dictionary = getMaterialPlist().valueForKey(name);
        if (dictionary.isDictionary())
            for (const auto& [kindName, descriptions] : dictionary.dictionary()) {
                LibraryKind kind{kindName, {}};
                addSubtypes(descriptions, kind);
                section.kinds.push_back(std::move(kind));
            }
        sections.push_back(std::move(section));
    }
    LibrarySection paint{"paint", {}};
    const rt::PropertyList paints = QVGetPaintLayerDescriptions();
    static const char* const paintKinds[] = {"smooth latex", "textured latex", "watercolor", "car paint"};
    static const char* const paintStyles[] = {"surface smooth styles", "surface texture styles", "", ""};
    if (paints.isArray())
        for (std::size_t i = 0; i < paints.array().size() && i < 4; ++i) {
            LibraryKind kind{paintKinds[i], {}};
            if (*paintStyles[i])
                addSubtypes(paints.array()[i].valueForKey(paintStyles[i]), kind);
            paint.kinds.push_back(std::move(kind));
        }
    LibrarySection finish{"finish", {}};
    const rt::PropertyList finishes = QVGetFinishLayerDescriptions();
    if (finishes.isArray())
        for (const rt::PropertyList& d : finishes.array()) {
            LibraryKind kind{QVDescriptionString(d, "ui name"), {}};
            addSubtypes(d.valueForKey("subtypes"), kind);
            finish.kinds.push_back(std::move(kind));
        }
    sections.insert(sections.begin() + 1, std::move(paint));
    sections.insert(sections.begin() + 2, std::move(finish));
    return sections;
}

void collectLibraryAssets(const rt::PropertyList& value, std::set<std::string>& seen, std::vector<LibraryAsset>& out)
{
    if (value.isArray()) {
        for (const rt::PropertyList& item : value.array())
            collectLibraryAssets(item, seen, out);
        return;
    }
    if (!value.isDictionary())
        return;
    for (const auto& [key, item] : value.dictionary()) {
        if (key.size() <= 6 || key.compare(key.size() - 6, 6, " asset") != 0) {
            collectLibraryAssets(item, seen, out);
            continue;
        }
        LibraryAsset asset;
        asset.name = QVGetAssetName(item);
        asset.subdir = QVGetAssetSubdir(item);
        asset.extension = QVGetAssetExtension(item);
        if (!seen.insert(asset.subdir + "/" + asset.name + "." + asset.extension).second)
            continue;
        asset.width = QVGetAssetWidth(item);
        asset.height = QVGetAssetHeight(item);
        asset.transparent = QVGetAssetIsTransparent(item);
        const KWURL url = QVGetAssetURL(item);
        asset.path = url.getPath().toUTF8();
        std::error_code error;
        asset.found = !url.isEmpty() && std::filesystem::is_regular_file(asset.path, error);
        out.push_back(std::move(asset));
    }
}

int libraryCommand(bool json)
{
    if (!getMaterialPlist().isDictionary()) {
        std::fprintf(stderr, "plexa: material: the material description library (QVMaterials.plist) is missing "
                             "or unreadable\n");
        return 1;
    }
    const std::vector<LibrarySection> sections = librarySections();
    std::set<std::string> seen;
    std::vector<LibraryAsset> assets;
    collectLibraryAssets(getMaterialPlist(), seen, assets);
    std::size_t missing = 0;
    for (const LibraryAsset& a : assets)
        missing += a.found ? 0 : 1;

    if (json) {
        std::string out = "{\"sections\": [";
        for (std::size_t s = 0; s < sections.size(); ++s) {
            out += std::string(s ? ", " : "") + "{\"name\": " + jsonText(sections[s].name) + ", \"kinds\": [";
            for (std::size_t k = 0; k < sections[s].kinds.size(); ++k) {
                const LibraryKind& kind = sections[s].kinds[k];
                out += std::string(k ? ", " : "") + "{\"name\": " + jsonText(kind.name) + ", \"subtypes\": [";
                for (std::size_t t = 0; t < kind.subtypes.size(); ++t) {
                    out += std::string(t ? ", " : "") + "{\"tag\": " +
                           (kind.subtypes[t].first < 0 ? std::string("null") : std::to_string(kind.subtypes[t].first)) +
                           ", \"uiName\": " + jsonText(kind.subtypes[t].second) + "}";
                }
                out += "]}";
            }
            out += "]}";
        }
        out += "], \"assets\": [";
        for (std::size_t i = 0; i < assets.size(); ++i) {
            const LibraryAsset& a = assets[i];
            out += std::string(i ? ", " : "") + "{\"name\": " + jsonText(a.name) + ", \"subdir\": " +
                   jsonText(a.subdir) + ", \"extension\": " + jsonText(a.extension) +
                   ", \"width\": " + std::to_string(a.width) + ", \"height\": " + std::to_string(a.height) +
                   ", \"transparent\": " + (a.transparent ? "true" : "false") +
                   ", \"found\": " + (a.found ? "true" : "false") + "}";
        }
        out += "], \"missing\": " + std::to_string(missing) + "}\n";
        std::fputs(out.c_str(), stdout);
    } else {
        for (const LibrarySection& section : sections) {
            std::printf("%s\n", section.name.c_str());
            for (const LibraryKind& kind : section.kinds) {
                std::printf("  %s\n", kind.name.c_str());
                for (const auto& [tag, name] : kind.subtypes) {
                    if (tag < 0)
                        std::printf("    - %s\n", name.c_str());
                    else
                        std::printf("    %lld %s\n", tag, name.c_str());
                }
            }
        }
        std::printf("assets: %zu, missing %zu\n", assets.size(), missing);
        for (const LibraryAsset& a : assets)
            if (!a.found)
                std::printf("  missing %s/%s.%s\n", a.subdir.c_str(), a.name.c_str(), a.extension.c_str());
    }
    for (const LibraryAsset& a : assets)
        if (!a.found)
            std::fprintf(stderr, "plexa: material: asset %s/%s.%s is missing\n", a.subdir.c_str(), a.name.c_str(),
                         a.extension.c_str());
    return missing ? 1 : 0;
}

struct MaterialRow {
    std::string layerName;
    std::uint32_t layerID = 0;
    std::size_t style = 0;
    const QVLayeredMaterial* material = nullptr;
    std::string previewFile; // --preview: where its picture went
    int previewWidth = 0, previewHeight = 0;
};

/// What --preview asks for.
struct MaterialPreviewRequest {
    const char* out = nullptr; // -o: the file, "%d" standing for the row
    int size = 128;
    long long frame = 0;
    bool cpu = false;
    bool overwrite = false;
};

/// The output name of row `index`: each "%d" of the pattern replaced by
/// the number (nothing else of it is a format).
std::string materialPreviewFile(const std::string& pattern, std::size_t index)
{
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%d") == 0) {
            name += std::to_string(index);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

/// Renders each row's material as its preview (the object the material's
/// swatch shows) fitted into size x size pixels at the frame and writes it
/// as a PNG. 0 when all were written; else the exit status, the reason on
/// standard error.
int writeMaterialPreviews(const char* file, QVScene& scene, std::vector<MaterialRow>& rows,
                          const MaterialPreviewRequest& request)
{
    const std::string pattern = request.out;
    if (rows.size() > 1 && pattern.find("%d") == std::string::npos) {
        std::fprintf(stderr, "plexa: material: %s has %zu materials: -o needs \"%%d\" for the material's number\n",
                     file, rows.size());
        return 2;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].previewFile = materialPreviewFile(pattern, i);
        if (const int refused = refuseOutput(file, rows[i].previewFile.c_str(), request.overwrite))
            return refused;
    }
    const CMTime t = scene.getTimeForFrame(static_cast<double>(request.frame));
    for (MaterialRow& row : rows) {
        TXMaterialRenderNode node(const_cast<QVLayeredMaterial*>(row.material));
        const std::shared_ptr<KWBitmap> bitmap =
            RenderNodeFittedInto(&node, static_cast<double>(request.size), true, t, request.cpu,
                                 KWColorSpaceCache::sRGB());
        if (!bitmap) {
            std::fprintf(stderr, "plexa: material: %s: the preview of \"%s\" could not be rendered%s\n", file,
                         row.material->getRootChannel()->getName().toUTF8().c_str(),
                         request.cpu ? "" : " (no GL context?)");
            return 1;
        }
        if (!OutputFolder::prepareFor(row.previewFile))
            return 4;
        try {
            KWImageIO::writePNG(*bitmap, KWURL(KWString(row.previewFile)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plexa: %s: %s\n", row.previewFile.c_str(), errorText(e, row.previewFile).c_str());
            return 4;
        }
        row.previewWidth = bitmap->getWidth();
        row.previewHeight = bitmap->getHeight();
    }
    return 0;
}

} // namespace

namespace {

struct MaterialArguments {
    bool json = false;
    bool library = false;
    bool buildIt = false;
    const char* file = nullptr;
    const char* layerKey = nullptr;
    bool preview = false;
    MaterialPreviewRequest previewRequest;
};

CommandOptions::Reader materialWhole(long long& target, double low, double high, const char* what)
{
    return [&target, low, high, what](const char* v) {
        double value = 0.0;
        if (!readFiniteNumber(v, value) || value != std::floor(value) || value < low || value > high)
            return std::string(what);
        target = static_cast<long long>(value);
        return std::string();
    };
}

CommandOptions materialOptions(MaterialArguments& a, long long& size)
{
    return CommandOptions("material",
                          {"FILE [--layer ID|NAME] [--build] [--json]",
                           "FILE --preview -o PNG [--size N] [--frame N] [--cpu] [--overwrite] [--layer ID|NAME] [--json]",
                           "--library [--json]"},
                          "Lists the materials of each 3D text style: name, ID, facets and the\n"
                          "layers from the top of the stack down with their kind and state.",
                          "Exit codes: 0 done, 1 a texture asset or the library is missing or a preview\n"
                          "could not be rendered, 2 usage or unknown layer, 3 FILE unreadable, 4 a\n"
                          "preview exists (without --overwrite) or cannot be written.")
        .text("--layer", "ID|NAME", "only this text layer (an unknown one is a usage error)", a.layerKey)
        .flag("--build",
              "also each material's renderer material at frame 0: its\n"
              "renderer layers, their operators (outermost first) and\n"
              "the uniform values in the order they are applied, the\n"
              "samplers with their attributes and the environment bound",
              a.buildIt)
        .flag("--preview",
              "writes each material's preview (its rounded block under\n"
              "the preview lights, as its swatch shows it) as a PNG",
              a.preview)
        .text("-o", "PNG", "the preview's file, \"%d\" standing for the material's\n"
                           "number in the listing (needed with several materials)",
              a.previewRequest.out)
        .custom("--size", "N", "the preview's size in pixels (16 to 2048, default 128)",
                materialWhole(size, 16.0, 2048.0, "a whole number of pixels from 16 to 2048"))
        .custom("--frame", "N", "the preview's frame (default 0)",
                materialWhole(a.previewRequest.frame, 0.0, 1e9, "a frame number from 0"))
        .flag("--cpu", "render the preview on the processor", a.previewRequest.cpu)
        .flag("--overwrite", "replace an existing preview file", a.previewRequest.overwrite)
        .flag("--library",
              "the material description library instead: per section its\n"
              "kinds and their subtypes (tag and name), and every texture\n"
              "asset with its size and whether its file is found (exit 1\n"
              "when one is missing)",
              a.library)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file, false);
}

} // namespace

void materialUsage()
{
    MaterialArguments a;
    long long size = 128;
    materialOptions(a, size).printUsage();
}

int materialCommand(int argc, char** argv)
{
    MaterialArguments given;
    long long size = given.previewRequest.size;
    const CommandOptions options = materialOptions(given, size);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    given.previewRequest.size = static_cast<int>(size);
    const bool json = given.json, library = given.library, buildIt = given.buildIt, preview = given.preview;
    const char* file = given.file;
    const char* layerKey = given.layerKey;
    const MaterialPreviewRequest previewRequest = given.previewRequest;
    const bool previewOptions = previewRequest.out || previewRequest.cpu || previewRequest.overwrite;
    if (preview ? !previewRequest.out : previewOptions)
        return options.usageError(preview ? "--preview needs -o PNG" : "-o, --cpu and --overwrite go with --preview");
    if (library) {
        if (file || layerKey || buildIt || preview)
            return options.usageError("--library takes no project");
        return libraryCommand(json);
    }
    if (!file)
        return options.usageError("FILE is missing");

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    QVScene* scene = openProjectScene(file, document);
    if (!scene)
        return 3;
    session.endInteraction();

    std::vector<TXTextLayout*> texts;
    if (layerKey) {
        auto* text = dynamic_cast<TXTextLayout*>(findObject(*scene, layerKey));
        if (!text) {
            std::fprintf(stderr, "plexa: material: %s: no text layer \"%s\"\n", file, layerKey);
            return 2;
        }
        texts.push_back(text);
    } else {
        std::vector<QVSceneNode*> pending(scene->getRootNodes().rbegin(), scene->getRootNodes().rend());
        while (!pending.empty()) {
            QVSceneNode* node = pending.back();
            pending.pop_back();
            if (!node)
                continue;
            if (auto* text = dynamic_cast<TXTextLayout*>(node))
                texts.push_back(text);
            std::vector<QVSceneNode*> children;
            for (QVSceneNode* child : *node)
                children.push_back(child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }

    std::vector<MaterialRow> rows;
    for (TXTextLayout* text : texts) {
        const auto& styles = text->getStyleList();
        for (std::size_t s = 0; s < styles.size(); ++s) {
            if (!styles[s])
                continue;
            for (QVMaterialBase* base : styles[s]->getMaterials())
                if (auto* material = dynamic_cast<const QVLayeredMaterial*>(base))
                    rows.push_back({text->getName().toUTF8(), text->getInstanceID(), s, material, {}, 0, 0});
        }
    }
    if (preview) {
        if (rows.empty()) {
            std::fprintf(stderr, "plexa: material: %s: no 3D text material to preview\n", file);
            return 2;
        }
        if (const int failed = writeMaterialPreviews(file, *scene, rows, previewRequest))
            return failed;
    }

    if (json) {
        std::string out = "{\"file\": " + jsonText(file) + ", \"materials\": [";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const MaterialRow& row = rows[r];
            const QVLayeredMaterial& m = *row.material;
            out += std::string(r ? ", " : "") + "{\"layer\": " + jsonText(row.layerName) +
                   ", \"layerID\": " + std::to_string(row.layerID) + ", \"style\": " + std::to_string(row.style) +
                   ", \"name\": " + jsonText(m.getRootChannel()->getName().toUTF8()) +
                   ", \"id\": " + std::to_string(m.getInstanceID()) + ", \"facets\": " +
                   std::to_string(m.facetAssignmentChannel().getValueAsUint(kCMTimeZero)) + ", \"layers\": [";
            for (std::size_t i = 0; i < m.getNumberOfLayers(); ++i) {
                const QVChannelFolder* layer = m.getLayer(i);
                out += std::string(i ? ", " : "") + "{\"name\": " + jsonText(layer->getName().toUTF8()) +
                       ", \"id\": " + std::to_string(layer->getID()) + ", \"kind\": " + jsonText(layerKind(layer)) +
                       ", \"enabled\": " + (layer->isEnabled() ? "true" : "false") + "}";
            }
            out += "]";
            if (buildIt)
                out += ", \"build\": " + builtJSON(buildMaterial(m));
            if (preview)
                out += ", \"preview\": {\"output\": " + jsonText(row.previewFile) + ", \"width\": " +
                       std::to_string(row.previewWidth) + ", \"height\": " + std::to_string(row.previewHeight) + "}";
            out += "}";
        }
        out += "]}\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    for (const MaterialRow& row : rows) {
        const QVLayeredMaterial& m = *row.material;
        std::printf("%s (%u) style %zu: %s (%u), facets %u\n", row.layerName.c_str(), row.layerID, row.style,
                    m.getRootChannel()->getName().toUTF8().c_str(), m.getInstanceID(),
                    m.facetAssignmentChannel().getValueAsUint(kCMTimeZero));
        for (std::size_t i = 0; i < m.getNumberOfLayers(); ++i) {
            const QVChannelFolder* layer = m.getLayer(i);
            std::printf("  %zu %s (%u) %s%s\n", i, layer->getName().toUTF8().c_str(), layer->getID(),
                        layerKind(layer), layer->isEnabled() ? "" : " off");
        }
        if (buildIt)
            printBuilt(buildMaterial(m));
        if (preview)
            std::printf("  preview %s (%d x %d)\n", row.previewFile.c_str(), row.previewWidth, row.previewHeight);
    }
    return 0;
}

} // namespace plexa
