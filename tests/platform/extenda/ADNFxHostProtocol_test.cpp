// The values the host and a plug-in process send each other about the
// render: the colour gamut the host sends each session, its answers to a
// light query and to keyframe queries, and the process's answer to a frame
// set-up. Each is taken
// only when it is exactly what it says: a damaged one is refused whole.

#include "ADNFxHostProtocol.h"
#include "ADNRemoteCodec.h"
#include "KOLTileableXPCPlugIn.h"

#include <extenda/ExtendaAPIRegistry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <initializer_list>
#include <vector>

namespace {

// Fills only the upper 3x3 part of both matrices. Row 3 and column 3 keep what the default
// constructor gives, and the reader takes the gamut only if that is (0, 0, 0, 1) and zeros. The
// numbers are consistent: the first row of toY sums to 1 and the other two to 0, so a grey (v, v,
// v) becomes Y = v with both colour differences 0.
adnfxhost::ColorGamut wideGamut()
{
    adnfxhost::ColorGamut g;
    const double toY[3][3] = {{0.2627, 0.678, 0.0593}, {-0.13963, -0.36037, 0.5}, {0.5, -0.459786, -0.040214}};
    const double toRGB[3][3] = {{1, 0, 1.4746}, {1, -0.164553, -0.571353}, {1, 1.8814, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            g.rgbToYCbCr.m[r][c] = toY[r][c];
            g.yCbCrToRGB.m[r][c] = toRGB[r][c];
        }
    // A primaries value the reader knows. It differs from the 0 of a fresh ColorGamut, which is
    // how a refused read is told from a taken one below.
    g.primaries = 1;
    return g;
}

// Writes a good gamut and reads it back, then spoils one value at a time and expects each message
// to be refused, and last drops the final byte.
TEST(FxHostProtocol, AColourGamutIsTakenOnlyWithFiniteColourMatricesAndKnownPrimaries)
{
    {
        ADNRemoteMessage m;
        wideGamut().write(m);
        adnfxhost::ColorGamut read;
        ASSERT_TRUE(read.read(m));
        // A successful read must also use up the message, or whatever follows it would be read
        // from the wrong place.
        EXPECT_TRUE(m.atEnd());
        EXPECT_TRUE(read == wideGamut());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(adnfxhost::ColorGamut&)> damage;
    };
    // Each row changes one value of an otherwise good gamut, so a refusal can only come from that
    // value. The first lambda captures by reference because it uses the local nan, which outlives
    // the table.
    const Case cases[] = {
        {"a value that is not a number", [&](adnfxhost::ColorGamut& g) { g.yCbCrToRGB.m[1][1] = nan; }},
        {"an infinite value", [](adnfxhost::ColorGamut& g) { g.rgbToYCbCr.m[0][0] = INFINITY; }},
        {"a fourth row not (0, 0, 0, 1)", [](adnfxhost::ColorGamut& g) { g.rgbToYCbCr.m[3][0] = 0.5; }},
        {"a fourth column not zero", [](adnfxhost::ColorGamut& g) { g.yCbCrToRGB.m[1][3] = 0.1; }},
        {"a corner not one", [](adnfxhost::ColorGamut& g) { g.yCbCrToRGB.m[3][3] = 2.0; }},
        {"unknown primaries", [](adnfxhost::ColorGamut& g) { g.primaries = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh gamut for each case, so that the damage of one row does not carry over into the
        // next.
        adnfxhost::ColorGamut damaged = wideGamut();
        c.damage(damaged);
        ADNRemoteMessage m;
        damaged.write(m);
        adnfxhost::ColorGamut read;
        EXPECT_FALSE(read.read(m));
        // The matrix cases still send primaries 1, so a 0 here shows that the reader stores
        // nothing until the whole message has passed its checks.
        EXPECT_EQ(read.primaries, 0u) << "nothing taken";
    }
    ADNRemoteMessage cut;
    wideGamut().write(cut);
    ADNRemoteMessage shorter;
    shorter.putRaw(cut.bytes().data(), cut.bytes().size() - 1);
    adnfxhost::ColorGamut read;
    EXPECT_FALSE(read.read(shorter)) << "a message cut short";
}

// A valid successful answer that the light cases start from. The code and description stay at
// their defaults, since a success that carries an error code is refused. The values compared after
// a round trip, such as 0.75 and 3, are exact in binary, so plain equality is enough.
adnfxhost::LightInfoReply spot()
{
    adnfxhost::LightInfoReply r;
    r.ok = true;
    r.info.timeKind = 1;
    r.info.kind = FxLightInfo::kSpot;
    r.info.intensity = 0.75f;
    r.info.castsShadows = true;
    r.info.spotAngle = 0.5f;
    r.info.spotPenumbra = 0.1f;
    r.info.position = {1, 2, 3};
    r.info.direction = {0, 0, -1};
    return r;
}

// The second argument of write and read says whether the query asked for a record. The reader
// takes it from its caller, who knows what was asked, and refuses a message that holds more than
// that.
TEST(FxHostProtocol, ALightAnswerIsTakenOnlyWhenItIsExactlyASuccessOrAKnownError)
{
    {
        ADNRemoteMessage m;
        spot().write(m, true);
        adnfxhost::LightInfoReply read;
        ASSERT_TRUE(read.read(m, true));
        EXPECT_EQ(read.info.kind, FxLightInfo::kSpot);
        EXPECT_EQ(read.info.intensity, 0.75f);
        EXPECT_EQ(read.info.position.z, 3.0);
        EXPECT_TRUE(read.info.castsShadows);
    }
    {
        // ok is left at its default of false, so only a known code and a text are needed to make a
        // valid failure.
        adnfxhost::LightInfoReply failure;
        failure.code = 5;
        failure.description = "Light index 2 is invalid in lightInfoForLightAtTime";
        ADNRemoteMessage m;
        failure.write(m, true);
        adnfxhost::LightInfoReply read;
        ASSERT_TRUE(read.read(m, true)) << "a failure carries no record";
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.code, 5);
        EXPECT_EQ(read.description, failure.description);
    }
    {
        ADNRemoteMessage m;
        spot().write(m, false);
        adnfxhost::LightInfoReply read;
        EXPECT_TRUE(read.read(m, false)) << "a success for no record carries none";
    }

    struct Case {
        const char* what;
        std::function<void(adnfxhost::LightInfoReply&)> damage;
        // The rows below give two values each, so this stays true and each case is written and
        // read as a query that wanted a record.
        bool hasRecord = true;
    };
    // The failure rows use the comma operator to make several assignments in one expression. A
    // failure is sent without a record, so in those rows the refusal rests on the code or the
    // description, not on the light's values.
    const Case cases[] = {
        {"an intensity that is not finite", [](auto& r) { r.info.intensity = INFINITY; }},
        {"a colour that is not a number", [](auto& r) { r.info.color[2] = std::nanf(""); }},
        {"a position that is not finite", [](auto& r) { r.info.position.x = -INFINITY; }},
        {"a light kind past 3", [](auto& r) { r.info.kind = 4; }},
        {"a time kind the host never answers", [](auto& r) { r.info.timeKind = 0; }},
        {"a failure with an unknown code", [](auto& r) { r.ok = false, r.code = 7; }},
        {"a failure with no code", [](auto& r) { r.ok = false, r.code = 0; }},
        {"a success with an error", [](auto& r) { r.code = 5; }},
        {"a description too long", [](auto& r) { r.ok = false, r.code = 5, r.description.assign(2000, 'x'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        adnfxhost::LightInfoReply damaged = spot();
        c.damage(damaged);
        ADNRemoteMessage m;
        // Written by hand where the writer itself would not say it.
        if (damaged.description.size() > adnfxhost::kMaxDescription) {
            // The fields of a failure in the order the reader takes them: ok, code, description.
            // Nothing follows the text of a failure, so its length is the only thing wrong with
            // this message.
            m.put(damaged.ok);
            m.put(damaged.code);
            m.putString(damaged.description);
        } else {
            damaged.write(m, c.hasRecord);
        }
        adnfxhost::LightInfoReply read;
        EXPECT_FALSE(read.read(m, c.hasRecord));
        // The damaged answers start out as a spot light, so kOther, the kind of a fresh reply,
        // shows that no part of the record was copied.
        EXPECT_EQ(read.info.kind, FxLightInfo::kOther) << "nothing taken";
    }
    // A record's worth more or less than asked for.
    ADNRemoteMessage withRecord, withExtra;
    spot().write(withRecord, true);
    adnfxhost::LightInfoReply read;
    EXPECT_FALSE(read.read(withRecord, false)) << "values nobody asked for";
    spot().write(withExtra, true);
    // The record before this byte is complete and valid. The read must still fail, because the
    // message is not at its end after the last field.
    withExtra.put(std::uint8_t(0));
    EXPECT_FALSE(read.read(withExtra, true)) << "a byte past the end";
}

// Checks the reader of a set-up reply, which is three flags in the order ok, hardware, software.
// Even when the process offers the hardware, the caller gets false for it.
TEST(FxHostProtocol, AFrameSetUpAnswerNeverGivesTheHardware)
{
    // The first three flags are sent, extra adds a trailing byte, taken is the expected return
    // value, and wantSoftware counts only when taken is true.
    struct Case {
        bool ok, hardware, software;
        bool extra;
        bool taken;
        bool wantSoftware;
    };
    const Case cases[] = {
        {true, true, true, false, true, true},    // the hardware answer is dropped
        {true, false, false, false, true, false},
        {false, false, true, false, false, false}, // the plug-in failed its set-up
        {true, false, true, true, false, false},   // a byte past the end
    };
    for (const Case& c : cases) {
        ADNRemoteMessage m;
        m.put(c.ok);
        m.put(c.hardware);
        m.put(c.software);
        if (c.extra)
            m.put(std::uint8_t(1));
        // Both results start out opposite to what is expected, so a reader that returned true
        // without writing them would be caught. In the first row hardware goes from true to false
        // and software from false to true.
        bool hardware = true, software = !c.wantSoftware;
        EXPECT_EQ(KOLTileableXPCPlugIn::readFrameSetupReply(m, hardware, software), c.taken);
        // The two results are looked at only after a reply that was taken; for a refused one the
        // return value alone is checked.
        if (c.taken) {
            EXPECT_FALSE(hardware);
            EXPECT_EQ(software, c.wantSoftware);
        }
    }
}

/// A host's light object: one spot light; says what it was asked.
class OneLight : public FxLightingAPI_v2 {
public:
    // Says yes to each name and version, so a conformance check made through this object cannot be
    // what stops a query.
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    // Notes the call before it looks at the index, so a failing query is counted too. Only index 0
    // exists; for a higher one it fills in the error, which must then not be null. A null info is
    // allowed and gives a bare success.
    bool lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time, FxError* error) override
    {
        ++asked;
        gotRecord = info != nullptr;
        gotTime = time.frame;
        if (index >= 1) {
            error->code = 5;
            error->description = "Light index 1 is invalid in lightInfoForLightAtTime";
            return false;
        }
        if (info) {
            // Must be read before the next lines change it, as it is the time kind the host passed
            // in.
            gotTimeKind = info->timeKind;
            // Time kind 1 is kept and anything else becomes 2, so a request with 0 is answered
            // with 2.
            if (info->timeKind != 1)
                info->timeKind = 2;
            info->time = time;
            info->kind = FxLightInfo::kSpot;
            info->intensity = 0.5f;
        }
        return true;
    }
    int asked = 0;
    bool gotRecord = false;
    double gotTime = 0;
    // Starts at a value that none of the requests send, so a call that never reached the record
    // cannot look like time kind 0.
    std::uint64_t gotTimeKind = 99;
};

// Builds a light request field by field: the operation, the protocol, the method, then the
// arguments. The time kind is sent only with a record; without one the argument is ignored and the
// time follows the index directly. The parameter types fix the width of each field, so changing
// one changes the message.
ADNRemoteMessage lightRequest(bool hasRecord, std::uint32_t index, std::uint64_t timeKind, double time)
{
    ADNRemoteMessage m;
    m.putString("api");
    m.putString("FxLightingAPI_v2");
    m.putString("lightInfoAtFxTime");
    m.put(hasRecord);
    m.put(index);
    if (hasRecord)
        m.put(timeKind);
    m.put(time);
    return m;
}

TEST(FxHostProtocol, TheHostAnswersALightQueryOfValuesIntoARecordOfItsOwn)
{
    // Declared before the registry that holds its address, so it is destroyed after it.
    OneLight light;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxLightingAPI_v2>(&light);
    {
        ADNRemoteMessage request = lightRequest(true, 0, 0, 4.25), reply;
        ASSERT_TRUE(adnremote::answerHostRequest(&registry, request, reply));
        EXPECT_TRUE(light.gotRecord);
        EXPECT_EQ(light.gotTimeKind, 0u);
        EXPECT_EQ(light.gotTime, 4.25);
        adnfxhost::LightInfoReply answer;
        ASSERT_TRUE(answer.read(reply, true));
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.info.timeKind, 2u) << "time kind 0 becomes 2";
        EXPECT_EQ(answer.info.kind, FxLightInfo::kSpot);
        EXPECT_EQ(answer.info.intensity, 0.5f);
    }
    {
        ADNRemoteMessage request = lightRequest(false, 0, 0, 1.0), reply;
        ASSERT_TRUE(adnremote::answerHostRequest(&registry, request, reply));
        EXPECT_FALSE(light.gotRecord) << "no record given, none handed to the host's object";
        adnfxhost::LightInfoReply answer;
        EXPECT_TRUE(answer.read(reply, false));
    }
    {
        // Index 1 is the first one OneLight refuses. Its code and text must come back unchanged in
        // a reply that was itself delivered, so the call returns true while the answer says false.
        ADNRemoteMessage request = lightRequest(true, 1, 1, 1.0), reply;
        ASSERT_TRUE(adnremote::answerHostRequest(&registry, request, reply));
        adnfxhost::LightInfoReply answer;
        ASSERT_TRUE(answer.read(reply, true));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.code, 5);
        EXPECT_EQ(answer.description, "Light index 1 is invalid in lightInfoForLightAtTime");
    }
    // A time that is not a number, or a byte past the request's end, is not
    // answered: the host's object is not asked.
    const int asked = light.asked;
    // NaN is encoded like any other double, so the first request has the right length and is
    // refused for its value alone. The second has good values and is refused for its length.
    ADNRemoteMessage notANumber = lightRequest(true, 0, 2, std::nan("")), longer = lightRequest(true, 0, 2, 1.0),
                     reply;
    longer.put(std::uint8_t(0));
    EXPECT_FALSE(adnremote::answerHostRequest(&registry, notANumber, reply));
    EXPECT_FALSE(adnremote::answerHostRequest(&registry, longer, reply));
    EXPECT_EQ(light.asked, asked);
}

// Holds both a count and a record, because the query passed to write chooses which of them is
// sent: the count for channelCount and keyframeCount, the record for keyframeInfo.
adnfxhost::KeyframeReply someKeyframe()
{
    adnfxhost::KeyframeReply r;
    r.ok = true;
    r.count = 3;
    r.info.timeKind = 1;
    r.info.time.frame = 12.5;
    r.info.value = 0.75;
    r.info.interpolation = FxKeyframeInfo::kLinear;
    return r;
}

/// The canvas's answers to an onscreen control: fixed bounds and matrix,
/// the cursor it was given.
class CanvasAnswers : public FxOnScreenControlAPI_v2, public FxOnScreenControlAPI_v4 {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    // A negative origin and a width unlike the height, so a lost sign or swapped fields would show
    // in the test.
    FxRectD objectBounds() override { return {-100, -50, 200, 100}; }
    FxRectD inputBounds() override { return {0, 0, -1, -1}; }
    double pixelAspectRatio() override { return 1.5; }
    // Tests each pointer by itself, so a caller may ask for any of the three values and leave out
    // the rest.
    void objectWidth(std::uint64_t* width, std::uint64_t* height, double* aspect) override
    {
        if (width)
            *width = 200;
        if (height)
            *height = 100;
        if (aspect)
            *aspect = 1.5;
    }
    // Sets only the two offsets in the fourth column. The other entries come from the default
    // matrix, and the test checks one of them, m[2][2] being 1, to see that the whole matrix
    // travels.
    FxMatrix44 objectToScreenTransform() override
    {
        FxMatrix44 m;
        m.m[0][3] = 400;
        m.m[1][3] = 300;
        return m;
    }
    void setCursor(const char* cursorName) override
    {
        // A std::string must not be built from a null pointer, so a null name is noted as a word
        // of its own. That also keeps it apart from an empty name.
        cursors.push_back(cursorName ? cursorName : "<none>");
    }
    std::vector<std::string> cursors;
};

/// A plug-in process whose calls of the host are answered at once by the
/// host's table over `registry`.
class DirectCaller : public adnremote::Caller {
public:
    // Keeps a reference and not a copy, so the registry must outlive the caller.
    explicit DirectCaller(const ADNAPIAccessing& registry) : _registry(registry) {}
    // The operation name is the first field of a request; for "api" the protocol, the method and
    // the arguments are added after it.
    ADNRemoteMessage start(const char* op) const override
    {
        ADNRemoteMessage m;
        m.putString(op);
        return m;
    }
    // The request is const but the host's table is given a message it can change, so a copy is
    // passed. An empty result means the host did not serve the request at all, which is different
    // from a reply that says the call failed.
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request) const override
    {
        ADNRemoteMessage asked = request, reply;
        if (!adnremote::answerHostRequest(&_registry, asked, reply))
            return std::nullopt;
        return reply;
    }

private:
    const ADNAPIAccessing& _registry;
};

// An out-of-process onscreen control's questions of the canvas reach the
// host's object and come back: bounds, sizes (a pointer left null stays
// unwritten), the object-to-screen matrix and the cursor.
TEST(FxHostProtocol, AnOnscreenControlsCanvasQuestionsTravelToTheHostAndBack)
{
    CanvasAnswers canvas;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxOnScreenControlAPI_v2>(&canvas);
    registry.registerAPI<FxOnScreenControlAPI_v4>(&canvas);
    const DirectCaller caller(registry);
    // The member pointer gives remoteCall the argument and result types, while the string is the
    // method name for the request. The two must name the same method.
    const FxRectD bounds = adnremote::remoteCall<&FxOnScreenControlAPI_v2::objectBounds>(caller, "objectBounds");
    EXPECT_EQ(bounds.x, -100);
    EXPECT_EQ(bounds.y, -50);
    EXPECT_EQ(bounds.width, 200);
    EXPECT_EQ(bounds.height, 100);
    const FxRectD input = adnremote::remoteCall<&FxOnScreenControlAPI_v2::inputBounds>(caller, "inputBounds");
    EXPECT_EQ(input.width, -1);
    EXPECT_EQ(adnremote::remoteCall<&FxOnScreenControlAPI_v2::pixelAspectRatio>(caller, "pixelAspectRatio"), 1.5);
    std::uint64_t w = 0, h = 0;
    // Neither 0 nor the canvas's 1.5, so the later check can pass only if the second call wrote
    // it.
    double aspect = 7;
    // The cast gives the null a pointer type that matches the method's parameter. The width and
    // height must still arrive when the aspect is left out.
    adnremote::remoteCall<&FxOnScreenControlAPI_v2::objectWidth>(caller, "objectWidth", &w, &h,
                                                                 static_cast<double*>(nullptr));
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    adnremote::remoteCall<&FxOnScreenControlAPI_v2::objectWidth>(caller, "objectWidth", &w, &h, &aspect);
    EXPECT_EQ(aspect, 1.5);
    const FxMatrix44 m =
        adnremote::remoteCall<&FxOnScreenControlAPI_v2::objectToScreenTransform>(caller, "objectToScreenTransform");
    EXPECT_EQ(m.m[0][3], 400);
    EXPECT_EQ(m.m[1][3], 300);
    EXPECT_EQ(m.m[2][2], 1);
    adnremote::remoteCall<&FxOnScreenControlAPI_v4::setCursor>(caller, "setCursor", "JXCursorMove");
    adnremote::remoteCall<&FxOnScreenControlAPI_v4::setCursor>(caller, "setCursor", static_cast<const char*>(nullptr));
    // Both calls must arrive, in order, with the null name still null when it reaches the canvas.
    EXPECT_EQ(canvas.cursors, (std::vector<std::string>{"JXCursorMove", "<none>"}));
}

/// The private creation calls as the host's handler answers them: what it
/// was asked, and a custom default it refuses for an unknown ID.
class PrivateCreation final : public FxParameterAPIPrivate {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool add2DVector(const char*, std::uint32_t, double, double, std::uint32_t) override { return false; }
    bool addLevels(const char*, std::uint32_t, bool, std::uint32_t) override { return false; }
    bool addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags) override
    {
        asked.push_back(std::string(name ? name : "<none>") + " " + std::to_string(parmId) + " " +
                        std::to_string(flags));
        return parmId != 0;
    }
    // Builds the string from pointer and size, so zero bytes inside the value are kept and no
    // terminator is needed. The value is stored before the ID is checked, so a refused default is
    // recorded as well. Only ID 10 is accepted.
    bool setCustomParameterDefaultValue(const void* value, std::uint32_t size, std::uint32_t parmId) override
    {
        defaults.push_back({std::string(static_cast<const char*>(value), size), parmId});
        return parmId == 10;
    }
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::uint32_t>> defaults;
};

// A plug-in process's positioned gradient and new custom default reach the
// host's handler and its answer comes back; a request cut short is refused.
TEST(FxHostProtocol, PositionedGradientsAndCustomDefaultsTravelToTheHost)
{
    PrivateCreation creation;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxParameterAPIPrivate>(&creation);
    const DirectCaller caller(registry);
    EXPECT_TRUE(adnremote::remoteCall<&FxParameterAPIPrivate::addGradientPositioned>(caller, "addGradientPositioned",
                                                                                      "Placed", 40u, 8u));
    EXPECT_FALSE(adnremote::remoteCall<&FxParameterAPIPrivate::addGradientPositioned>(
        caller, "addGradientPositioned", static_cast<const char*>(nullptr), 0u, 0u));
    EXPECT_EQ(creation.asked, (std::vector<std::string>{"Placed 40 8", "<none> 0 0"}));

    struct Case {
        std::string bytes;
        std::uint32_t id;
        bool ok;
    };
    // The second value is given with its length, as a plain literal would end at the zero byte and
    // leave just "a". The third is empty and is still a valid default. The last has an ID the
    // handler refuses.
    const Case cases[] = {{"wxyz", 10, true}, {std::string("a\0b", 3), 10, true}, {"", 10, true}, {"abc", 11, false}};
    for (const Case& c : cases) {
        ADNRemoteMessage request = caller.start("api");
        request.putString("FxParameterAPIPrivate");
        request.putString("setCustomParameterDefaultValue");
        // The request has no separate size field, so the size the handler gets comes from this
        // one. The ID has to follow it.
        request.putBytes(c.bytes.data(), c.bytes.size());
        request.put(c.id);
        std::optional<ADNRemoteMessage> reply = caller.call(request);
        // A reply is expected even for ID 11: the host served the request, and the handler's
        // refusal is the false inside the reply.
        ASSERT_TRUE(reply.has_value());
        // Starts as the opposite of the expected answer, so a get that left it alone would fail
        // the comparison.
        bool ok = !c.ok;
        ASSERT_TRUE(reply->get(ok));
        EXPECT_EQ(ok, c.ok) << c.id;
        // Stops the test before back() is called on an empty vector, which is undefined.
        ASSERT_FALSE(creation.defaults.empty());
        EXPECT_EQ(creation.defaults.back(), std::make_pair(c.bytes, c.id));
    }
    // Without its parameter ID the request is not served.
    const std::size_t served = creation.defaults.size();
    ADNRemoteMessage cut = caller.start("api");
    cut.putString("FxParameterAPIPrivate");
    cut.putString("setCustomParameterDefaultValue");
    cut.putBytes("ab", 2);
    // Here there is no reply at all, and the unchanged number of stored defaults shows that the
    // handler was not called with a made-up ID.
    EXPECT_FALSE(caller.call(cut).has_value());
    EXPECT_EQ(creation.defaults.size(), served);
}

TEST(FxHostProtocol, AKeyframeAnswerIsTakenOnlyWhenItIsExactlyASuccessOrAKnownError)
{
    using Query = adnfxhost::KeyframeReply::Query;
    {
        ADNRemoteMessage m;
        someKeyframe().write(m, Query::keyframeInfo);
        adnfxhost::KeyframeReply read;
        ASSERT_TRUE(read.read(m, Query::keyframeInfo));
        EXPECT_EQ(read.info.timeKind, 1u);
        EXPECT_EQ(read.info.time.frame, 12.5);
        EXPECT_EQ(read.info.value, 0.75);
        EXPECT_EQ(read.info.interpolation, FxKeyframeInfo::kLinear);
    }
    // Both count queries send the count of 3 from someKeyframe() and leave its record out.
    for (Query q : {Query::channelCount, Query::keyframeCount}) {
        ADNRemoteMessage m;
        someKeyframe().write(m, q);
        adnfxhost::KeyframeReply read;
        ASSERT_TRUE(read.read(m, q));
        EXPECT_EQ(read.count, 3u);
    }
    {
        // The host knows no instance for the session: its error record is
        // a failure with a zero count and the empty record.
        ADNRemoteMessage m;
        // This is a different form from an ordinary failure, with no count or record behind it.
        // The reader turns it into a failed reply whose other fields are the defaults: count 0,
        // time kind 2, time 0 and value 0.
        m.setError(16, adnfxhost::unknownSessionText(77));
        adnfxhost::KeyframeReply read;
        ASSERT_TRUE(read.read(m, Query::keyframeInfo));
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.code, 16);
        EXPECT_EQ(read.description, "Unable to find plugin for sessionID 77");
        EXPECT_EQ(read.count, 0u);
        EXPECT_EQ(read.info.timeKind, 2u);
        EXPECT_EQ(read.info.time.frame, 0.0);
        EXPECT_EQ(read.info.value, 0.0);
        ADNRemoteMessage other;
        // The same form with another code is refused. Other failures, such as the code 9 used
        // further down, come as an ordinary reply.
        other.setError(5, "not from the mediator");
        EXPECT_FALSE(read.read(other, Query::channelCount)) << "only error 16 comes as an error record";
    }

    struct Case {
        const char* what;
        Query query;
        std::function<void(adnfxhost::KeyframeReply&)> damage;
    };
    // Each row names the query that sends the spoilt field, since damage to a count would not
    // travel with keyframeInfo. The failure with a count sets no count itself: the 3 from
    // someKeyframe() stays, and a failure must have 0.
    const Case cases[] = {
        {"a time that is not finite", Query::keyframeInfo, [](auto& r) { r.info.time.frame = INFINITY; }},
        {"a value that is not a number", Query::keyframeInfo, [](auto& r) { r.info.value = std::nan(""); }},
        {"a time kind the host never answers", Query::keyframeInfo, [](auto& r) { r.info.timeKind = 0; }},
        {"an interpolation past the known ones", Query::keyframeInfo, [](auto& r) { r.info.interpolation = 4; }},
        {"a count past the limit", Query::keyframeCount,
         [](auto& r) { r.count = adnfxhost::kMaxKeyframeCount + 1; }},
        {"a failure with a count", Query::channelCount, [](auto& r) { r.ok = false, r.code = 5; }},
        {"a failure with an unknown code", Query::keyframeInfo, [](auto& r) { r.ok = false, r.code = 7; }},
        {"a failure with no code", Query::keyframeInfo, [](auto& r) { r.ok = false, r.code = 0; }},
        {"a success with an error", Query::keyframeInfo, [](auto& r) { r.code = 5; }},
        {"a success with a description", Query::channelCount, [](auto& r) { r.description = "odd"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        adnfxhost::KeyframeReply damaged = someKeyframe();
        c.damage(damaged);
        ADNRemoteMessage m;
        damaged.write(m, c.query);
        adnfxhost::KeyframeReply read;
        EXPECT_FALSE(read.read(m, c.query));
        EXPECT_EQ(read.info.value, 0.0) << "nothing taken";
    }
    // A description too long, a count where a record belongs and a byte
    // past the end.
    ADNRemoteMessage longText, countForRecord, withExtra;
    // A failed count reply written by hand: ok, code, description, count. The count is 0 as a
    // failure requires, which leaves the 2000 characters as the only reason to refuse it.
    longText.put(false);
    longText.put(std::int32_t(5));
    longText.putString(std::string(2000, 'x'));
    longText.put(std::uint64_t(0));
    adnfxhost::KeyframeReply read;
    EXPECT_FALSE(read.read(longText, Query::channelCount));
    // A good reply to one query must not pass as the answer to another; the query is known to the
    // reader and decides what it expects.
    someKeyframe().write(countForRecord, Query::channelCount);
    EXPECT_FALSE(read.read(countForRecord, Query::keyframeInfo));
    someKeyframe().write(withExtra, Query::keyframeInfo);
    withExtra.put(std::uint8_t(0));
    EXPECT_FALSE(read.read(withExtra, Query::keyframeInfo));
}

/// Answers the keyframe queries of parameter 1 (two channels, four
/// keyframes each); any other is error 9.
class TwoChannels : public FxKeyframeAPI {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool channelCount(std::uint64_t* count, std::uint32_t parmId, FxError* error) override
    {
        return answer(count, parmId, 2, error);
    }
    // Notes the channel before the parameter is checked, so queries that fail are in the list too.
    bool keyframeCount(std::uint64_t* count, std::uint32_t parmId, std::uint32_t channel, FxError* error) override
    {
        asked.push_back(channel);
        return answer(count, parmId, 4, error);
    }
    // Reads the incoming record first, to show what the host handed in. The call to answer() only
    // checks the parameter here. The time encodes the position: channel 1, index 3 gives 10 * 1 +
    // 3 = 13. The time kind is not written, so the host's own value is what comes back.
    bool keyframeInfo(FxKeyframeInfo* info, std::uint32_t parmId, std::uint32_t channel, std::uint32_t index,
                      FxError* error) override
    {
        gotTimeKind = info->timeKind;
        gotTime = info->time.frame;
        if (!answer(nullptr, parmId, 0, error))
            return false;
        info->time.frame = 10.0 * channel + index;
        info->value = 0.5;
        info->interpolation = FxKeyframeInfo::kConstant;
        return true;
    }
    // Shared by the three queries. A null count is allowed, for the query that has none, but error
    // must not be null when the parameter is not 1.
    bool answer(std::uint64_t* count, std::uint32_t parmId, std::uint64_t n, FxError* error)
    {
        if (parmId != 1) {
            if (count)
                *count = 123; // left for the host to clear
            error->code = 9;
            error->description = "Invalid parameter";
            return false;
        }
        if (count)
            *count = n;
        return true;
    }
    std::vector<std::uint32_t> asked;
    // This and gotTime start at values other than the 2 and 0 the test expects, so they can match
    // only after a call.
    std::uint64_t gotTimeKind = 0;
    double gotTime = -1;
};

// Sends each value as 32 bits in the order given: parameter, then channel, then index, as far as
// the method takes them.
ADNRemoteMessage keyframeRequest(const char* method, std::initializer_list<std::uint32_t> values)
{
    ADNRemoteMessage m;
    m.putString("api");
    m.putString("FxKeyframeAPI");
    m.putString(method);
    for (std::uint32_t v : values)
        m.put(v);
    return m;
}

TEST(FxHostProtocol, TheHostAnswersKeyframeQueriesOfValuesIntoACountOrRecordOfItsOwn)
{
    using Query = adnfxhost::KeyframeReply::Query;
    TwoChannels keyframes;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxKeyframeAPI>(&keyframes);
    struct Case {
        const char* method;
        std::initializer_list<std::uint32_t> values;
        Query query;
        bool ok;
        std::uint64_t count;
        double time;
    };
    // The failing count rows expect 0 although TwoChannels leaves 123 behind, so the host must
    // clear it. mainThreadKeyframeInfo is not a method of TwoChannels; the host is expected to
    // answer it with the same record as keyframeInfo, time 13 included.
    const Case cases[] = {
        {"channelCount", {1}, Query::channelCount, true, 2, 0},
        {"channelCount", {7}, Query::channelCount, false, 0, 0},
        {"keyframeCount", {1, 1}, Query::keyframeCount, true, 4, 0},
        {"keyframeCount", {7, 0}, Query::keyframeCount, false, 0, 0},
        {"keyframeInfo", {1, 1, 3}, Query::keyframeInfo, true, 0, 13},
        {"mainThreadKeyframeInfo", {1, 1, 3}, Query::keyframeInfo, true, 0, 13},
        {"keyframeInfo", {7, 0, 0}, Query::keyframeInfo, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(*c.values.begin()));
        ADNRemoteMessage request = keyframeRequest(c.method, c.values), reply;
        ASSERT_TRUE(adnremote::answerHostRequest(&registry, request, reply));
        adnfxhost::KeyframeReply answer;
        ASSERT_TRUE(answer.read(reply, c.query));
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.code, c.ok ? 0 : 9);
        EXPECT_EQ(answer.count, c.count);
        if (c.query == Query::keyframeInfo) {
            EXPECT_EQ(keyframes.gotTimeKind, 2u) << "the host's own record";
            EXPECT_EQ(keyframes.gotTime, 0.0);
            EXPECT_EQ(answer.info.time.frame, c.time);
            EXPECT_EQ(answer.info.timeKind, 2u);
            // A failed query gives the empty record, so its value is 0 and not the 0.5 of a
            // success.
            EXPECT_EQ(answer.info.value, c.ok ? 0.5 : 0.0);
        }
    }
    // The channels of the two keyframeCount rows, in order. The second row sends parameter 7 and
    // channel 0, so swapped arguments would put a 7 here.
    EXPECT_EQ(keyframes.asked, (std::vector<std::uint32_t>{1, 0}));
    // Short or long requests are not answered.
    ADNRemoteMessage reply;
    // keyframeInfo needs three values and gets two; channelCount below needs one and gets two.
    ADNRemoteMessage shortRequest = keyframeRequest("keyframeInfo", {1, 1});
    ADNRemoteMessage longRequest = keyframeRequest("channelCount", {1, 0});
    EXPECT_FALSE(adnremote::answerHostRequest(&registry, shortRequest, reply));
    EXPECT_FALSE(adnremote::answerHostRequest(&registry, longRequest, reply));
}

} // namespace
