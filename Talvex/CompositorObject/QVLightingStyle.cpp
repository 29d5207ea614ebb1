#include <Talvex/CompositorObject/QVLightingStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxLight.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <memory>

namespace {

struct Row {
    int set;
    const char* name;
    float intensity;
    float px, py, pz;
    float rx, ry, rz;
    bool shadows;
};

// Every light of every set is a white directional light; the values are
// single-precision ones, widened when they are stored.
constexpr Row kRows[] = {
    {1, "Key Center - Casts Shadows", 0.65f, -119.96f, 197.55f, 375.14f, -1.0506883f, -0.08203047f, 0.06632251f, true},
    {1, "Fill Left", 0.052199997f, -905.04f, 0.0f, 100.0f, 0.122173056f, -0.46600294f, -0.008726646f, false},
    {1, "Fill Right", 0.1322f, 763.25f, 81.25f, 481.88f, -0.2146755f, 0.85695666f, -0.019198623f, false},
    {2, "Key Front", 0.65f, 11.63f, 288.68f, 553.42f, -0.48694688f, -0.010471976f, 0.036651913f, false},
    {2, "Fill Left - Casts Shadows", 0.27f, -904.95f, 0.95f, 99.69f, -0.041887905f, -1.5830135f, 0.08552114f, true},
    {2, "Fill Right - Casts Shadows", 0.22219999f, 764.19f, 80.9f, 481.66f, -0.36128318f, 1.5463618f, 0.07853982f,
     true},
    {2, "Back Kick", 0.9927f, 60.19f, 240.26f, -610.73f, 0.14137168f, 3.1415927f, 0.0f, false},
    {3, "Fill Front", 0.15f, 75.33f, 315.0f, 1147.51f, -0.72431165f, -0.02268928f, 0.043633234f, false},
    {3, "Key Left - Casts Shadows", 0.7722f, -769.45f, 226.99f, 404.74f, -0.02617994f, -1.3002703f, 0.08377581f, true},
    {3, "Fill Right", 0.02f, 740.72f, 123.35f, 109.39f, 0.44854966f, 1.5289085f, 0.09773844f, false},
    {3, "Fill Back", 0.0552f, 60.19f, 240.26f, -610.73f, 0.7295476f, 3.1415927f, 0.0f, false},
    {4, "Fill Front", 0.15f, 75.33f, 314.42f, 1147.67f, -0.72431165f, -0.02268928f, 0.043633234f, false},
    {4, "Fill Left", 0.02f, -904.95f, 0.95f, 99.69f, 0.44854966f, -1.5289085f, 0.09773844f, false},
    {4, "Key Right - Casts Shadows", 0.7722f, 705.57f, 90.45f, 482.03f, -0.02617994f, 1.3002703f, 0.08377581f, true},
    {4, "Fill Back", 0.0552f, 60.19f, 240.26f, -610.73f, 0.7295476f, 3.1415927f, 0.0f, false},
    {5, "Front", 0.5f, 42.21f, 25.63f, 1552.21f, -0.8656833f, 132.67294f, 131.61528f, false},
    {5, "Top", 2.9457998f, 0.0f, 19.99f, 0.7f, -1.553343f, 0.0f, 0.0f, true},
    {6, "Back Bottom", 3.0f, 0.0f, -10.83f, -16.61f, 2.617994f, 0.0f, 0.0f, false},
    {6, "Back Left", 3.0f, 0.0f, -10.83f, -16.81f, 0.32812187f, -2.2008603f, -2.7262042f, false},
    {6, "Back Right", 3.0f, 0.0f, -10.83f, -16.81f, 0.40317106f, -3.881612f, -3.4854224f, false},
    {6, "Back Top", 3.0f, 0.0f, -10.83f, -16.81f, 3.546509f, 0.0f, 0.0f, false},
    {7, "Front", 0.5f, 37.21f, 81.13f, -1611.0f, -0.8656833f, 132.67294f, 131.61528f, false},
    {7, "Bottom", 5.0f, 0.0f, -19.99f, 0.7f, 1.553343f, 0.0f, 0.0f, true},
    {8, "Front", 0.5f, 37.21f, 81.13f, -1611.0f, -0.8656833f, 132.67294f, 131.61528f, false},
    {8, "Diagonal Left", 4.0f, -15.9f, 10.77f, 5.6f, -0.6108653f, -1.5358899f, 0.0f, true},
    {9, "Front", 0.5f, 37.21f, 81.13f, -1611.0f, -0.8656833f, 132.67294f, 131.61528f, false},
    {9, "Diagonal Right", 4.0f, 14.96f, 10.82f, 7.7f, -0.6108653f, 1.5358899f, 0.0f, true},
    {10, "Top", 4.0f, 0.0f, 0.0f, 8.86f, -1.5707964f, 0.0f, 0.0f, true},
    {10, "Left", 4.0f, 0.0f, 0.0f, -0.88f, 0.0f, -1.553343f, 0.0f, true},
    {11, "Top", 4.0f, 0.0f, 0.0f, 8.86f, -1.5707964f, 0.0f, 0.0f, true},
    {11, "Right", 4.0f, 0.0f, 0.0f, -0.88f, 0.0f, 1.5358899f, 0.0f, true},
};

void checkIndex(std::int32_t index)
{
    if (static_cast<std::uint32_t>(index) > static_cast<std::uint32_t>(QVLightingStyle::kLastStyleIndex))
        KW_THROW(KWUnsupportedOperationException, "not implemented yet");
}

/// A light node outside any application (tests, tools) is made directly.
QVLight* newLight(const KWString& name)
{
    if (QVLight* light = QVLight::create(name, 0))
        return light;
    return new QVLight(nullptr, name, 0);
}

} // namespace

std::vector<LightingStyleLight> QVLightingStyle::getLightRecords(std::int32_t index)
{
    checkIndex(index);
    std::vector<LightingStyleLight> records;
    for (const Row& row : kRows) {
        if (row.set != index)
            continue;
        LightingStyleLight light;
        light.type = QVLight::kDirectional;
        light.color = KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::cgRec709Linear());
        light.intensity = row.intensity;
        light.position[0] = row.px, light.position[1] = row.py, light.position[2] = row.pz;
        light.rotation[0] = row.rx, light.rotation[1] = row.ry, light.rotation[2] = row.rz;
        light.castsShadows = row.shadows;
        light.name = KWString(row.name);
        records.push_back(light);
    }
    return records;
}

std::vector<QVLight*> QVLightingStyle::getLights(std::int32_t index)
{
    const std::vector<LightingStyleLight> records = getLightRecords(index);
    std::vector<QVLight*> lights;
    try {
        for (const LightingStyleLight& record : records) {
            std::unique_ptr<QVLight> light(newLight(QVLocalizedString("Light Name")));
            light->setName(record.name, false);
            light->getTypeChannel().setValue(kCMTimeZero, static_cast<double>(record.type));
            light->getColorChannel().setColor(kCMTimeZero, record.color);
            light->getIntensityChannel().setValue(kCMTimeZero, record.intensity);
            light->setTranslation(record.position[0], record.position[1], record.position[2], kCMTimeZero);
            light->setRotation(record.rotation[0], record.rotation[1], record.rotation[2], kCMTimeZero);
            light->getShadowFolder().hasShadows(kCMTimeZero, record.castsShadows);
            lights.push_back(light.release());
        }
    } catch (...) {
        for (QVLight* light : lights)
            delete light;
        throw;
    }
    return lights;
}

VxLightSet QVLightingStyle::getLightSet(std::int32_t index, const KWColorSpaceHandle& workingColorSpace)
{
    std::vector<QVLight*> lights = getLights(index);
    VxLightSet set;
    try {
        const QVRenderState state;
        for (QVLight* light : lights) {
            light->setLightWorkingColorSpace(workingColorSpace);
            VxLight built = light->buildVxLight(state);
            built.enabled = true;
            set.add(built);
        }
    } catch (...) {
        for (QVLight* light : lights)
            delete light;
        throw;
    }
    for (QVLight* light : lights)
        delete light;
    return set;
}
