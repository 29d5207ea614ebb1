#pragma once

// Elements under test: an application with the built-in factories (masks
// are copied through their factories), scripted alerts, a document whose
// scene holds what a test places, and an element whose image is a fixed
// rectangle. Test-only.

#include "../Document/DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWRect.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <string>

namespace elementtest {

/// An element whose untransformed image is a fixed rectangle.
class BoxElement : public QVElement {
public:
    BoxElement(const KWString& name, const KWRect<double>& box) : QVElement(nullptr, name, 0), box(box) {}
    BoxElement(const BoxElement& other, std::uint32_t flags) : QVElement(other, flags), box(other.box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWRect<double> box;
};

inline KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

class ElementFixture : public ::testing::Test {
protected:
    ElementFixture()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&interaction);
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // Made once the factories are there: its project node has one.
        document = std::make_unique<QVDocument>(false);
    }
    ~ElementFixture() override
    {
        document.reset();
        theApp = _previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    template <class T = QVSceneNode>
    T* make(const char* factoryName, const char* name)
    {
        QVSceneNode* node = _app.createSceneNode(classOf(factoryName), KWString(name), 0);
        auto* typed = dynamic_cast<T*>(node);
        EXPECT_NE(typed, nullptr) << factoryName;
        return typed;
    }

    QVScene& scene() { return *document->getScene(); }

    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    doctest::ScratchPreferences _preferences;
    rt::ScriptedInteraction interaction;
    rt::Log::Sink _sink;
    std::unique_ptr<QVDocument> document;
};

} // namespace elementtest
