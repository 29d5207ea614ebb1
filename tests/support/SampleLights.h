#pragma once

// The lights the generated sample projects with solids carry, so that the
// solid renderer shows their faces: a dim ambient light and a directional
// light from the upper left in front, both lasting the whole project.

#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <kernwell/KWString.h>

#include <gtest/gtest.h>

namespace plexa::test {

inline void addSampleLights(QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    const KWTimeRange extent(kCMTimeZero, settings.getTimeForFrame(settings.duration));
    struct Light {
        const char* name;
        int type;
        double intensity, turnX, turnY; // turns in degrees
    };
    const double degrees = 3.14159265358979323846 / 180.0;
    for (const Light& l : {Light{"Ambient", 0, 0.25, 0, 0}, Light{"Sun", 1, 0.85, -35, -35}}) {
        QVLight* light = QVLight::create(KWString(l.name), 0);
        ASSERT_NE(light, nullptr) << l.name;
        scene.addRootNodeBefore(light, nullptr);
        light->setTimeExtent(extent);
        light->getTypeChannel().setInitialValue(l.type);
        light->getIntensityChannel().setInitialValue(l.intensity);
        light->getRotationChannel().getX().setInitialValue(l.turnX * degrees);
        light->getRotationChannel().getY().setInitialValue(l.turnY * degrees);
    }
}

} // namespace plexa::test
