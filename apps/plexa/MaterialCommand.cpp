// plexa material FILE [--layer ID|NAME] [--json]: the materials of each 3D
// text style of a project: name, identifier, facets and the layers from the
// top of the stack down with their kind and whether they are on.

#include "Commands.h"
#include "HeadlessSession.h"
#include "ScratchPreferences.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelUint16.h>

#include <cstdio>
#include <cstring>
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
    return "other";
}

struct MaterialRow {
    std::string layerName;
    std::uint32_t layerID = 0;
    std::size_t style = 0;
    const QVLayeredMaterial* material = nullptr;
};

} // namespace

void materialUsage()
{
    std::fprintf(stderr,
                 "usage: plexa material FILE [--layer ID|NAME] [--json]\n"
                 "  lists the materials of each 3D text style: name, ID, facets and the\n"
                 "  layers from the top of the stack down with their kind and state\n"
                 "  --layer ID|NAME  only this text layer (an unknown one is a usage error)\n"
                 "  --json           one JSON object on standard output\n");
}

int materialCommand(int argc, char** argv)
{
    bool json = false;
    const char* file = nullptr;
    const char* layerKey = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            materialUsage();
            return 0;
        } else if (std::strcmp(arg, "--layer") == 0 && i + 1 < argc) {
            layerKey = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "plexa: material: unexpected argument '%s'\n", arg);
            materialUsage();
            return 2;
        } else if (!file) {
            file = arg;
        } else {
            std::fprintf(stderr, "plexa: material: unexpected argument '%s'\n", arg);
            materialUsage();
            return 2;
        }
    }
    if (!file) {
        materialUsage();
        return 2;
    }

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
                    rows.push_back({text->getName().toUTF8(), text->getInstanceID(), s, material});
        }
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
            out += "]}";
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
    }
    return 0;
}

} // namespace plexa
