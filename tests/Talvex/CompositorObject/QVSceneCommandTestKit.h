#pragma once

// Fixture of the scene's structure commands: a window document with its undo
// manager, a scene on it that records its notifications, the application's
// factories, scripted alerts, and an element whose volume a test sets and
// whose undo records are logged. Test-only.

#include "QVSceneNodeTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvcmdtest {

inline constexpr KWUUID kCmdGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
inline constexpr KWUUID kCmdLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
inline constexpr KWUUID kCmdFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
inline constexpr KWUUID kCmdAudioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
inline constexpr KWUUID kCmdImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
inline constexpr KWUUID kCmdElementClass{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};

/// One undo record an element was asked for.
struct UndoRecord {
    std::string name;
    int kind = 0;
    std::uint32_t id = 0;
};

inline std::vector<UndoRecord>& undoLog()
{
    static std::vector<UndoRecord> log;
    return log;
}

inline qvnodetest::TestFactory& elementFactory()
{
    static qvnodetest::TestFactory factory(kCmdElementClass);
    return factory;
}

/// An element of a set local volume that logs its undo records.
class CmdTestElement : public QVElement, public qvnodetest::Clonable {
public:
    explicit CmdTestElement(const char* name, const KWBox<double>& volume = KWBox<double>(-10, 10, -10, 10, 0, 0))
        : QVElement(&elementFactory(), KWString(name), 0), _volume(volume)
    {
    }
    CmdTestElement(const CmdTestElement& other, std::uint32_t flags) : QVElement(other, flags), _volume(other._volume) {}

    QVFactoryBase* cloneWith(std::uint32_t flags) const override
    {
        auto* copy = new CmdTestElement(*this, flags);
        copy->cloneBehaviorsEffects(*this, flags);
        return copy;
    }
    void getLocalVolume(KWBox<double>& box, const QVRenderState&) override { box = _volume; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        *rect = KWRect<double>(_volume.minX, _volume.minY, _volume.maxX - _volume.minX, _volume.maxY - _volume.minY);
    }
    void addToUndo(const KWString& name, int kind) override
    {
        undoLog().push_back({name.toUTF8(), kind, getInstanceID()});
        QVElement::addToUndo(name, kind);
    }

private:
    KWBox<double> _volume;
};

/// The application's factories, a window document, a scene on its document
/// and scripted alerts.
class SceneCommandTest : public ::testing::Test {
protected:
    SceneCommandTest()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
        _window = std::make_unique<QVObjCDocument>();
        scene = std::make_unique<qvnodetest::NodeTestScene>(_window->getDocument());
        rt::Interaction::install(&interaction);
        undoLog().clear();
        undoSteps();
    }
    ~SceneCommandTest() override
    {
        rt::Interaction::install(nullptr);
        scene.reset();
        _window.reset();
        theApp = nullptr;
    }

    rt::UndoManager& undo() { return *_window->undoManager(); }

    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    /// A root-level group named name.
    QVGroup* rootGroup(const char* name)
    {
        auto* group = make<QVGroup>(kCmdLayerClass, name);
        scene->addRootNodeBefore(group, nullptr);
        return group;
    }
    CmdTestElement* element(QVSceneNode* parent, const char* name, double x = 0.0)
    {
        auto* e = new CmdTestElement(name);
        parent->addDescendantBefore(e, nullptr);
        e->setTranslation(x, 0.0, 0.0, kCMTimeZero);
        return e;
    }
    /// Closes the pass's undo group and answers the undo steps made since
    /// the last call, with the last one's name.
    std::pair<std::size_t, std::string> undoSteps()
    {
        undo().closeEventGroup();
        const std::size_t made = undo().undoCount() - _countedSteps;
        _countedSteps = undo().undoCount();
        return {made, undo().undoActionName()};
    }
    static std::string text(const char* key) { return QVLocalizedString(key).toUTF8(); }
    void selectOnly(std::initializer_list<QVObjectManipulator*> objects)
    {
        scene->clearSelection();
        for (QVObjectManipulator* object : objects)
            scene->selectObject(object, true, true);
    }
    std::vector<std::string> childNames(QVSceneNode* parent)
    {
        return qvnodetest::namesOf(parent->descendantList());
    }

    /// The names of the scene-node roots among the channel folder's
    /// children, in order.
    static std::vector<std::string> nodeRootNames(QVSceneNode* parent)
    {
        std::vector<std::string> names;
        for (QVChannelBase* channel : parent->getRootChannel()->getChildren())
            if (dynamic_cast<QVChannelSceneNode*>(channel))
                names.push_back(channel->getName().toUTF8());
        return names;
    }

    rt::ScriptedInteraction interaction;
    std::unique_ptr<qvnodetest::NodeTestScene> scene;

private:
    QVApplication _app;
    std::unique_ptr<QVObjCDocument> _window;
    std::size_t _countedSteps = 0;
};

} // namespace qvcmdtest
