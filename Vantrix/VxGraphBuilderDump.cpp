// Text and JSON dumps of a finished renderer scene, for golden tests and the
// command line's graph view.

#include <Vantrix/VxGraphBuilder.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSolidRendererImageSource.h>
#include <Vantrix/VxSourceWrapper.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A number with six significant digits; negative zero prints as 0, and the
// values JSON cannot hold as their names.
std::string number(double v)
{
    // Handled before formatting, because the C library may print a NaN with a sign, which would
    // make dumps differ between platforms.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    if (v == 0.0)
        return "0";
    char text[32];
    // Six digits hide rounding noise: 0.1 + 0.2 prints as 0.3, and 1234567 as 1.23457e+06. The
    // longest result is far below the 32 bytes.
    std::snprintf(text, sizeof text, "%.6g", v);
    std::string s = text;
    if (s == "-0")
        return "0";
    return s;
}

std::string jsonNumber(double v)
{
    // JSON has no literal for these three values, so they are written as strings. The other
    // results of number are valid JSON as they stand, exponents included.
    const std::string s = number(v);
    if (s == "nan" || s == "inf" || s == "-inf")
        return "\"" + s + "\"";
    return s;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters. They pass through unchanged, so UTF-8 text survives. A
            // byte of 0x01 becomes a backslash followed by u0001, six characters that fit the
            // buffer with its terminator.
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The dynamic class name, without decoration.
std::string dynamicClassName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it is copied into a string and then
    // freed. On failure the pointer is null, which free accepts, and the raw type name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    return name;
}

// One key and its value, rendered for both forms.
struct Field {
    std::string key;
    std::string text;
    // Holds a finished JSON fragment that writeFieldsJson copies out as it is, so whoever fills a
    // Field must do the quoting and escaping.
    std::string json;
};

Field numberField(const std::string& key, double v) { return Field{key, number(v), jsonNumber(v)}; }
Field intField(const std::string& key, long long v) { return Field{key, std::to_string(v), std::to_string(v)}; }
Field boolField(const std::string& key, bool v) { return Field{key, v ? "1" : "0", v ? "true" : "false"}; }
// The text form puts quotes around the value without escaping it; only the JSON form is escaped.
Field stringField(const std::string& key, const std::string& v) { return Field{key, "\"" + v + "\"", jsonString(v)}; }

// One row after another: the identity gives [1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 0 0 0 1] as text and an
// array of four arrays in JSON.
Field matrixField(const std::string& key, const KWMatrix44Tmpl<double>& m)
{
    std::string text = "[";
    std::string json = "[";
    for (int r = 0; r < 4; ++r) {
        if (r > 0) {
            text += " | ";
            json += ", ";
        }
        json += "[";
        for (int c = 0; c < 4; ++c) {
            if (c > 0) {
                text += " ";
                json += ", ";
            }
            text += number(m(r, c));
            json += jsonNumber(m(r, c));
        }
        json += "]";
    }
    return Field{key, text + "]", json + "]"};
}

Field rectField(const std::string& key, const KWRect<double>& r)
{
    return Field{key,
                 "(" + number(r.x) + ", " + number(r.y) + ", " + number(r.width) + ", " + number(r.height) + ")",
                 "[" + jsonNumber(r.x) + ", " + jsonNumber(r.y) + ", " + jsonNumber(r.width) + ", " +
                     jsonNumber(r.height) + "]"};
}

// Declared ahead because the two node types own each other: a renderer source holds a scene, and a
// geode in a scene holds a source.
struct SceneNode;

// One source of an image chain, its input below it.
struct SourceNode {
    std::string kind;
    // The source's own description of itself. The text dump leads with it and adds the class only
    // when the two differ.
    std::string repr;
    std::vector<Field> fields;
    std::vector<Field> camera;
    // Empty means that there is no camera; the writers test this and not the field list.
    std::string cameraKind;
    std::unique_ptr<SceneNode> scene;
    // What a filter reads from or a wrapper stands for; null at the end of the chain and where the
    // depth limit cuts it.
    std::unique_ptr<SourceNode> input;
};

// One scene object.
struct SceneNode {
    std::string kind;
    std::vector<Field> fields;
    // Printed on lines of their own in the text form, but merged with fields into one object in
    // JSON, so a key must not occur in both lists.
    std::vector<Field> details;
    std::string cameraKind;
    std::vector<Field> camera;
    std::unique_ptr<SourceNode> image;
    // In chain order, each with its class, description and priority only.
    std::vector<std::unique_ptr<SourceNode>> filters;
    std::vector<std::unique_ptr<SceneNode>> children;
};

std::string compositeOrderText(std::int32_t order)
{
    // The limit itself counts as automatic: 999999 prints as a number, 1000000 as "auto".
    return order >= VxGraphBuilder::kAutomaticCompositeOrders ? std::string("auto") : std::to_string(order);
}

void describeCamera(const VxCamera& camera, std::string& kind, std::vector<Field>& fields)
{
    // Never empty, so a filled kind also tells the writers that a camera is present.
    kind = dynamicClassName(typeid(camera));
    fields.push_back(intField("model", static_cast<int>(camera.getCameraModel())));
    fields.push_back(numberField("angleOfView", camera.getAngleOfView()));
    const KWVector2<double> filmback = camera.getFilmback();
    fields.push_back(Field{"filmback", number(filmback.x) + "x" + number(filmback.y),
                           "[" + jsonNumber(filmback.x) + ", " + jsonNumber(filmback.y) + "]"});
    // Pixel aspect, scale and placement appear only when they differ from 1, 1 and the identity; a
    // missing key stands for that value.
    if (camera.getPixelAspectRatio() != 1.0)
        fields.push_back(numberField("pixelAspect", camera.getPixelAspectRatio()));
    if (camera.getScale() != 1.0)
        fields.push_back(numberField("scale", camera.getScale()));
    const KWMatrix44Tmpl<double> localToWorld = camera.localToWorldMatrix();
    if (!localToWorld.isIdentity())
        fields.push_back(matrixField("localToWorld", localToWorld));
}

// Declared ahead for describeSource, which comes back here for a renderer's scene, while describe
// calls describeSource for a geode's texture.
std::unique_ptr<SceneNode> describe(const VxSceneObject& object, int depth);

std::unique_ptr<SourceNode> describeSource(const VxImageSource* source, int depth)
{
    // The null result travels up to the writers, which then leave the whole entry out.
    if (!source)
        return nullptr;
    auto node = std::make_unique<SourceNode>();
    node->kind = dynamicClassName(typeid(*source));
    node->repr = source->repr().str();
    // The cast is there because imageSpace cannot be called through a pointer to const.
    if (const_cast<VxImageSource*>(source)->imageSpace() != VxImageSource::kImageSpaceDefault)
        node->fields.push_back(intField("space", const_cast<VxImageSource*>(source)->imageSpace()));
    if (const auto* filter = dynamic_cast<const VxImageFilter*>(source)) {
        if (filter->getPriority() != 0)
            node->fields.push_back(intField("priority", filter->getPriority()));
        // A chain that comes back to itself is cut rather than followed.
        if (depth < 64)
            node->input = describeSource(filter->getInput(), depth + 1);
    }
    // A wrapper shows what it stands for as its input.
    if (const auto* wrapper = dynamic_cast<const VxSourceWrapper*>(source)) {
        // For a source that is both a filter and a wrapper, the wrapped source replaces the input
        // set above.
        if (depth < 64)
            node->input = describeSource(wrapper->wrappedSource(), depth + 1);
    }
    if (const auto* renderer = dynamic_cast<const VxRendererBase*>(source)) {
        if (const auto* solid = dynamic_cast<const VxSolidRendererImageSource*>(source)) {
            if (!solid->getSceneTransform().isIdentity())
                node->fields.push_back(matrixField("sceneTransform", solid->getSceneTransform()));
        }
        if (renderer->getCamera())
            describeCamera(*renderer->getCamera(), node->cameraKind, node->camera);
        // The nested scene continues with the same depth count and does not start again from zero.
        if (renderer->getScene() && depth < 64)
            node->scene = describe(*renderer->getScene(), depth + 1);
    }
    return node;
}

// The caller passes the blend mode that counts as default, which is not the same for groups as for
// other objects. Settings left at their default are skipped, so a key in the dump means a
// difference.
void describeSceneObjectFields(const VxSceneObject& object, VxBlendMode defaultBlend, std::vector<Field>& fields)
{
    fields.push_back(stringField("name", object.name.c_str()));
    // A shared object's own order is the one it was made with, which no
    // build gave it.
    std::string order = object.sharedBetweenBuilds ? std::string("shared") : compositeOrderText(object.compositeOrder);
    // Fixed before the suffixes are appended, so that the JSON value stays a plain number or a
    // quoted word. Taken afterwards, it could be an unquoted 12/3, which is not valid JSON.
    std::string orderJson = order == "auto" || order == "shared" ? jsonString(order) : order;
    if (object.compositeOrder2 != 0 || object.compositeOrder3 != 0) {
        // With order 12, a second order 3 that is reversed and a third of 0, the text reads
        // co=12/3(r). With a second order of 0 and a third of 5 it reads co=12/0/5, so the
        // position tells which is which.
        order += "/" + std::to_string(object.compositeOrder2);
        if (object.reverseCompositeOrder2)
            order += "(r)";
        if (object.compositeOrder3 != 0)
            order += "/" + std::to_string(object.compositeOrder3);
    }
    fields.push_back(Field{"co", order, orderJson});
    // JSON readers get the extra orders here as separate keys, because "co" carries only the first
    // order there. The same fields also show up in the text form.
    if (object.compositeOrder2 != 0 || object.compositeOrder3 != 0) {
        fields.push_back(intField("co2", object.compositeOrder2));
        fields.push_back(intField("co3", object.compositeOrder3));
        if (object.reverseCompositeOrder2)
            fields.push_back(boolField("co2Reversed", true));
    }
    if (object.elementID[0] != 0)
        fields.push_back(intField("id", object.elementID[0]));
    if (object.elementID[1] != 0)
        fields.push_back(intField("glyph", object.elementID[1]));
    if (object.blendMode() != defaultBlend)
        fields.push_back(intField("blend", object.blendMode()));
    if (object.blendOptions())
        fields.push_back(boolField("blendOptions", true));
    if (object.opacity != 1.0)
        fields.push_back(numberField("opacity", object.opacity));
    if (object.preserveOpacity())
        fields.push_back(boolField("preserveOpacity", true));
    // This flag and the next are normally on, so here false is the value worth printing.
    if (!object.doesReflect)
        fields.push_back(boolField("doesReflect", false));
    if (!object.visibleOutsideReflection)
        fields.push_back(boolField("visibleOutsideReflection", false));
    if (object.flipped)
        fields.push_back(boolField("mirrored", true));
    if (object.farAway)
        fields.push_back(boolField("farAway", true));
    if (object.blurWithDepthOfField)
        fields.push_back(boolField("blurWithDepthOfField", true));
    if (object.uniformDepthBlur)
        fields.push_back(boolField("uniformDepthBlur", true));
}

// Builds a tree of plain strings from which both output forms are written, so they cannot disagree
// on what is included. Groups, geodes and lights are tried in turn, and each branch returns its
// node; an object of another class gets the common fields and its transform.
std::unique_ptr<SceneNode> describe(const VxSceneObject& object, int depth)
{
    auto node = std::make_unique<SceneNode>();
    node->kind = dynamicClassName(typeid(object));
    if (const auto* group = dynamic_cast<const VxGroup*>(&object)) {
        describeSceneObjectFields(object, 34, node->fields);
        if (group->layerOrder())
            node->fields.push_back(boolField("layerOrder", true));
        if (group->is360())
            node->fields.push_back(boolField("is360", true));
        if (group->project())
            node->fields.push_back(boolField("project", true));
        if (!object.transform.isIdentity())
            node->details.push_back(matrixField("transform", object.transform));
        if (group->camera())
            describeCamera(*group->camera(), node->cameraKind, node->camera);
        // A group at depth 64 is still listed, but without children, which ends a scene that
        // contains itself.
        if (depth < 64) {
            for (const KWPtr<VxSceneObject>& child : group->children()) {
                // Empty child slots are skipped and leave no mark in the dump.
                if (child)
                    node->children.push_back(describe(*child, depth + 1));
            }
        }
        return node;
    }
    describeSceneObjectFields(object, 0, node->fields);
    if (const auto* geode = dynamic_cast<const VxGeode*>(&object)) {
        std::vector<Field>& f = node->fields;
        if (geode->isLit())
            f.push_back(boolField("lit", true));
        if (geode->reflectivity() != 0)
            f.push_back(numberField("reflectivity", geode->reflectivity()));
        if (geode->reflectionBlendMode != 0)
            f.push_back(intField("reflectionBlend", geode->reflectionBlendMode));
        if (geode->getReflectionBeginLimit() != 0)
            f.push_back(numberField("reflectionBegin", geode->getReflectionBeginLimit()));
        if (geode->getReflectionEndLimit() != 0)
            f.push_back(numberField("reflectionEnd", geode->getReflectionEndLimit()));
        // Compared exactly, so a falloff of 1.8 that has been through a float is printed, though
        // it reads as 1.8.
        if (geode->getReflectionFalloffExponent() != 1.8)
            f.push_back(numberField("reflectionFalloff", geode->getReflectionFalloffExponent()));
        if (geode->reflectionBlur() != 0)
            f.push_back(numberField("reflectionBlur", geode->reflectionBlur()));
        if (!geode->getSmoothEdges())
            f.push_back(boolField("smoothEdges", false));
        if (!geode->nearFade)
            f.push_back(boolField("nearFade", false));
        if (!geode->allowCrop)
            f.push_back(boolField("allowCrop", false));
        if (!geode->edgeOnSliver)
            f.push_back(boolField("edgeOnSliver", false));
        if (geode->filterIntersections != 2)
            f.push_back(intField("filterIntersections", geode->filterIntersections));
        // A negative width or height means that no bounds are given. Bounds of zero size are
        // printed.
        if (!(geode->shadowBounds.width < 0 || geode->shadowBounds.height < 0))
            node->details.push_back(rectField("shadowBounds", geode->shadowBounds));
        if (!object.transform.isIdentity())
            node->details.push_back(matrixField("transform", object.transform));
        // The depth is passed on without an increase; the count goes up at the next input, scene
        // or child. A geode without a texture gets no image entry.
        node->image = describeSource(geode->texture().get(), depth);
        const VxImageFilterChain& chain = geode->filters();
        // Links are described directly and not through describeSource, so their inputs are not
        // followed; the place in the list already shows the order.
        for (int i = 0; i < chain.length(); ++i) {
            const VxImageFilter& link = *chain[i];
            auto filter = std::make_unique<SourceNode>();
            filter->kind = dynamicClassName(typeid(link));
            filter->repr = link.repr().str();
            if (link.getPriority() != 0)
                filter->fields.push_back(intField("priority", link.getPriority()));
            node->filters.push_back(std::move(filter));
        }
        return node;
    }
    if (const auto* light = dynamic_cast<const VxLight*>(&object)) {
        std::vector<Field>& f = node->fields;
        f.push_back(intField("type", light->type));
        if (!light->enabled)
            f.push_back(boolField("enabled", false));
        // Written for both values, unlike the enabled flag above, which appears only when it is
        // off.
        f.push_back(boolField("castsShadows", light->castsShadows));
        // This is the light's own single number, distinct from the elementID array of the scene
        // object that is printed as "id". The value with all bits set is left out.
        if (light->elementID != 0xFFFFFFFFu)
            f.push_back(intField("light", light->elementID));
        if (light->intensity != 1)
            f.push_back(numberField("intensity", light->intensity));
        node->details.push_back(Field{"position",
                                      "(" + number(light->position.x) + ", " + number(light->position.y) + ", " +
                                          number(light->position.z) + ")",
                                      "[" + jsonNumber(light->position.x) + ", " + jsonNumber(light->position.y) +
                                          ", " + jsonNumber(light->position.z) + "]"});
        // Ambient and point lights have no line for the direction, so a value left in that member
        // does not show up in their dumps.
        if (light->type != VxLight::kAmbient && light->type != VxLight::kPoint)
            node->details.push_back(Field{"direction",
                                          "(" + number(light->direction.x) + ", " + number(light->direction.y) +
                                              ", " + number(light->direction.z) + ")",
                                          "[" + jsonNumber(light->direction.x) + ", " +
                                              jsonNumber(light->direction.y) + ", " + jsonNumber(light->direction.z) +
                                              "]"});
        // Returns before the transform is looked at; a light's placement is given by its position
        // and direction.
        return node;
    }
    if (!object.transform.isIdentity())
        node->details.push_back(matrixField("transform", object.transform));
    return node;
}

// --- Text ------------------------------------------------------------------------------------------

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(2 * level), ' '); }

// The name first (without its key), then key=value.
std::string fieldsText(const std::vector<Field>& fields)
{
    std::string out;
    // Each field starts with a blank, so the result can be put straight after the class name: a
    // group might read VxGroup "root" co=0 layerOrder=1.
    for (const Field& f : fields) {
        out += ' ';
        if (f.key != "name")
            out += f.key + "=";
        out += f.text;
    }
    return out;
}

// Declared ahead because writeSourceText calls it for a renderer's scene.
void writeText(std::string& out, const SceneNode& node, int level);

void writeSourceText(std::string& out, const SourceNode& source, int level)
{
    indent(out, level);
    out += source.repr;
    // The class follows in brackets unless the description is already the class name.
    if (source.repr != source.kind)
        out += " [" + source.kind + "]";
    out += fieldsText(source.fields) + "\n";
    if (!source.cameraKind.empty()) {
        indent(out, level + 1);
        out += "camera " + source.cameraKind + fieldsText(source.camera) + "\n";
    }
    if (source.scene) {
        indent(out, level + 1);
        out += "scene\n";
        // Two levels in, since the heading "scene" takes the level between.
        writeText(out, *source.scene, level + 2);
    }
    // The input goes one level deeper, so a chain reads from the last filter down to the source it
    // starts from.
    if (source.input)
        writeSourceText(out, *source.input, level + 1);
}

void writeText(std::string& out, const SceneNode& node, int level)
{
    indent(out, level);
    out += node.kind + fieldsText(node.fields) + "\n";
    // Matrices, bounds and vectors get a line each to keep the object's own line short.
    for (const Field& f : node.details) {
        indent(out, level + 1);
        out += f.key + " " + f.text + "\n";
    }
    if (!node.cameraKind.empty()) {
        indent(out, level + 1);
        out += "camera " + node.cameraKind + fieldsText(node.camera) + "\n";
    }
    if (node.image) {
        indent(out, level + 1);
        out += "image\n";
        writeSourceText(out, *node.image, level + 2);
    }
    if (!node.filters.empty()) {
        indent(out, level + 1);
        // The whole chain shares one line, separated by commas. The class of a filter is not shown
        // here, only in JSON.
        out += "filters";
        for (std::size_t i = 0; i < node.filters.size(); ++i) {
            const SourceNode& f = *node.filters[i];
            out += i == 0 ? " " : ", ";
            out += f.repr + fieldsText(f.fields);
        }
        out += "\n";
    }
    for (const auto& child : node.children)
        writeText(out, *child, level + 1);
}

// --- JSON ------------------------------------------------------------------------------------------

void writeFieldsJson(std::string& out, const std::vector<Field>& fields)
{
    // Each pair begins with a comma, so the caller must have written at least one key into the
    // open object; the writers put "kind" there first.
    for (const Field& f : fields)
        out += ", " + jsonString(f.key) + ": " + f.json;
}

// Declared ahead because writeSourceJson calls it for a renderer's scene.
void writeJson(std::string& out, const SceneNode& node);

void writeCameraJson(std::string& out, const std::string& kind, const std::vector<Field>& fields)
{
    out += ", \"camera\": {\"kind\": " + jsonString(kind);
    writeFieldsJson(out, fields);
    out += "}";
}

void writeSourceJson(std::string& out, const SourceNode& source)
{
    out += "{\"kind\": " + jsonString(source.kind) + ", \"repr\": " + jsonString(source.repr);
    writeFieldsJson(out, source.fields);
    if (!source.cameraKind.empty())
        writeCameraJson(out, source.cameraKind, source.camera);
    if (source.scene) {
        out += ", \"scene\": ";
        writeJson(out, *source.scene);
    }
    if (source.input) {
        out += ", \"input\": ";
        writeSourceJson(out, *source.input);
    }
    // Closes the brace opened in the first statement; everything between only adds keys to that
    // object.
    out += "}";
}

void writeJson(std::string& out, const SceneNode& node)
{
    out += "{\"kind\": " + jsonString(node.kind);
    writeFieldsJson(out, node.fields);
    // Details join the same object as the fields, without the separation that the text form makes.
    writeFieldsJson(out, node.details);
    if (!node.cameraKind.empty())
        writeCameraJson(out, node.cameraKind, node.camera);
    if (node.image) {
        out += ", \"image\": ";
        writeSourceJson(out, *node.image);
    }
    if (!node.filters.empty()) {
        out += ", \"filters\": [";
        for (std::size_t i = 0; i < node.filters.size(); ++i) {
            if (i > 0)
                out += ", ";
            // Filters go through the same writer as image sources. Their camera, scene and input
            // were left empty, so only kind, repr and priority can appear.
            writeSourceJson(out, *node.filters[i]);
        }
        out += "]";
    }
    // Written even when the list is empty, unlike "image" and "filters", so a reader can walk the
    // tree without testing for the key.
    out += ", \"children\": [";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            out += ", ";
        writeJson(out, *node.children[i]);
    }
    out += "]}";
}

} // namespace

void VxGraphBuilder::reserveAutomaticCompositeOrders()
{
    std::int32_t current = VxSceneObject::serial_compositeOrder.load();
    // A failed exchange loads the counter's present value into current, so the loop ends as soon
    // as another thread has raised it far enough. The counter is never lowered: 37 becomes
    // 1000000, while 1000005 stays.
    while (current < kAutomaticCompositeOrders &&
           !VxSceneObject::serial_compositeOrder.compare_exchange_weak(current, kAutomaticCompositeOrders)) {
    }
}

std::string VxGraphBuilder::dump(const VxSceneObject& root)
{
    std::string out;
    // describe returns a node for any object, so the result can be dereferenced at once. The
    // temporary tree lives until the text has been written.
    writeText(out, *describe(root, 0), 0);
    return out;
}

std::string VxGraphBuilder::dumpJson(const VxSceneObject& root)
{
    std::string out;
    writeJson(out, *describe(root, 0));
    // The JSON itself contains no line breaks, so the output is one line with its end mark.
    return out + "\n";
}

// Needs a world root. It can be called in the middle of a build and then shows what is linked
// below the root so far; an open 3D partition appears nested under its geode's image source.
std::string VxGraphBuilder::dump() const { return dump(*_worldRoot); }

std::string VxGraphBuilder::dumpJson() const { return dumpJson(*_worldRoot); }
