/*
 * Checks how a plug-in's request for a protocol finds its way to the host object behind it. One
 * fake object implements several protocols, the registry holds it under each protocol it is
 * registered for, and fxAPI returns it as a pointer to the class asked for. Registrations are
 * counted per protocol, and an entry lasts until its count is back to zero. The objects are
 * declared before the registry in each test, as the registry refers to them and does not own them.
 */
#include <extenda/ExtendaAPIRegistry.h>

#include <gtest/gtest.h>

namespace {

// Has two base classes, so its FxVersioningAPI part lies at a different address from its parameter
// part. A registry that gave out one untyped pointer for both would call through the wrong table
// of virtual functions, and this object brings that to light.
class CreationObject : public FxParameterCreationAPI_v3, public FxVersioningAPI {
public:
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        // Lists each protocol by its own name, earlier versions included, since a later version
        // does not answer for an earlier one by its name.
        return extendaConformsTo<FxParameterCreationAPI, FxParameterCreationAPI_v2, FxParameterCreationAPI_v3,
                                 FxVersioningAPI>(name, version);
    }
    bool addFloatSlider(const char*, std::uint32_t, double, double, double, double, double, double,
                        std::uint32_t) override
    {
        // The comma operator counts the call and then returns true. It is the only creation method
        // that succeeds, as the tests call no other.
        return ++calls, true;
    }
    bool addIntSlider(const char*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, std::uint32_t) override { return false; }
    bool addToggleButton(const char*, std::uint32_t, bool, std::uint32_t) override { return false; }
    bool addAngleSlider(const char*, std::uint32_t, double, double, double, std::uint32_t) override { return false; }
    bool addColorParameter(const char*, std::uint32_t, double, double, double, std::uint32_t) override
    {
        return false;
    }
    bool addColorParameterWithAlpha(const char*, std::uint32_t, double, double, double, double,
                                    std::uint32_t) override
    {
        return false;
    }
    bool addPointParameter(const char*, std::uint32_t, double, double, std::uint32_t) override { return false; }
    bool addPopupMenu(const char*, std::uint32_t, std::uint32_t, const char* const*, std::uint32_t,
                      std::uint32_t) override
    {
        return false;
    }
    bool addImageReference(const char*, std::uint32_t, std::uint32_t) override { return false; }
    bool addCustomParameter(const char*, std::uint32_t, const void*, std::uint32_t, std::uint32_t) override
    {
        return false;
    }
    bool startParameterSubGroup(const char*, std::uint32_t, std::uint32_t) override { return false; }
    bool endParameterSubGroup() override { return false; }
    bool addStringParameter(const char*, std::uint32_t, const char*, std::uint32_t) override { return false; }
    bool addPercentSlider(const char*, std::uint32_t, double, double, double, double, double, double,
                          std::uint32_t) override
    {
        return false;
    }
    bool addPathPicker(const char*, std::uint32_t, std::uint32_t) override { return false; }
    std::uint32_t versionAtCreation() const override { return 4; }
    bool updateVersionAtCreation(std::uint32_t) override { return false; }

    int calls = 0;
};

TEST(ExtendaAPIRegistry, AnswersEachProtocolWithTheObjectAdjustedToItsClass)
{
    CreationObject object;
    ExtendaAPIRegistry registry;
    // The same object is registered three times under different protocols. The template argument
    // decides both the name of the entry and the class the pointer is converted to.
    registry.registerAPI<FxParameterCreationAPI>(&object);
    registry.registerAPI<FxParameterCreationAPI_v3>(&object);
    registry.registerAPI<FxVersioningAPI>(&object);

    auto* v1 = fxAPI<FxParameterCreationAPI>(&registry);
    auto* v3 = fxAPI<FxParameterCreationAPI_v3>(&registry);
    auto* versioning = fxAPI<FxVersioningAPI>(&registry);
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v3, nullptr);
    ASSERT_NE(versioning, nullptr);
    EXPECT_TRUE(v1->addFloatSlider("a", 1, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_TRUE(v3->addFloatSlider("b", 2, 0, 0, 1, 0, 1, 0.1, 0));
    // Both pointers lead to the same object: one slider added through the first version and one
    // through the third give a count of 2.
    EXPECT_EQ(object.calls, 2);
    EXPECT_EQ(versioning->versionAtCreation(), 4u);
    // The object says that it conforms to the second version, yet the answer is null because
    // nobody registered it under that name. Lookup goes by registration, not by conformance. A
    // null registry is also answered with null.
    EXPECT_EQ(fxAPI<FxParameterCreationAPI_v2>(&registry), nullptr);
    EXPECT_EQ(fxAPI<FxTimingAPI>(&registry), nullptr);
    EXPECT_EQ(fxAPI<FxTimingAPI>(nullptr), nullptr);
}

TEST(ExtendaAPIRegistry, CountsRegistrationsAndKeepsTheFirstObject)
{
    CreationObject first;
    CreationObject second;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxVersioningAPI>(&first);
    // Raises the count to 2 but does not replace the first object, and the second one is not kept
    // for later.
    registry.registerAPI<FxVersioningAPI>(&second);
    EXPECT_EQ(registry.referenceCount("FxVersioningAPI"), 2);
    registry.unregisterAPI<FxVersioningAPI>();
    // After one of two unregistrations the first object still answers. The cast gives the address
    // of its FxVersioningAPI part, which is what the registry returns.
    EXPECT_EQ(fxAPI<FxVersioningAPI>(&registry), static_cast<FxVersioningAPI*>(&first));
    registry.unregisterAPI<FxVersioningAPI>();
    EXPECT_EQ(fxAPI<FxVersioningAPI>(&registry), nullptr);
    // Never registered: nothing changes.
    registry.registerAPI<FxParameterCreationAPI>(&first);
    registry.unregisterAPI<FxTimingAPI>();
    // Neither a protocol that was never registered nor a null name may disturb the entry made
    // above, which must be the only one left.
    registry.unregisterAPIForProtocol(nullptr);
    EXPECT_EQ(registry.registeredProtocols(), std::vector<std::string>{"FxParameterCreationAPI"});
}

TEST(ExtendaAPIRegistry, ConformanceByNameAndVersion)
{
    CreationObject object;
    struct Case {
        const char* name;
        unsigned version;
        bool conforms;
    };
    // The name has to match as a whole, so the suffix _v3 is part of it and _v4 is unknown. The
    // version is a separate number and is accepted up to the protocol's own: 0 and 1 conform, 2
    // does not.
    const Case cases[] = {
        {"FxParameterCreationAPI", 1, true}, {"FxParameterCreationAPI_v3", 1, true},
        {"FxParameterCreationAPI_v3", 0, true}, {"FxParameterCreationAPI_v3", 2, false},
        {"FxParameterCreationAPI_v4", 1, false}, {"FxVersioningAPI", 1, true}, {"", 1, false}, {nullptr, 1, false},
    };
    // One row has a null name. The message prints a substitute for it, because streaming a null
    // character pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(object.conformsToProtocol(c.name, c.version), c.conforms) << (c.name ? c.name : "(null)");
}

} // namespace
