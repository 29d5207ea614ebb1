// Older project files placed each image of a material layer with a transform
// of its own; reading such a material moves every image its file showed into
// the layer's texture map, the placements that inherit multiplied from the
// bottom of the stack up.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvolderimages_test {

using Matrix = KWMatrix44Tmpl<double>;

// Pushed both by write() and by OlderReader, which recognises a factory row by the address of this
// table. Reading and writing must therefore share this one object. The row of nulls ends the list.
const KWScope kOlderTableScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

/// Reads one material element (after the factory table) into a target.
class OlderReader : public KWSerializer {
public:
    // Only a reference to the target is kept, so the material has to outlive the reader. read()
    // declares the material first, so the reader is destroyed before it on every way out.
    explicit OlderReader(QVLayeredMaterial& target) : _target(target) {}
    // The numbers set in parseElement belong to one document. Clearing them here keeps a later
    // read from resolving its numbers against the factories of this one.
    ~OlderReader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
    // This handler only reads. The three write overrides are empty, and write() drives the
    // material's own methods instead.
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Both tables go on before the first element is parsed, since the factory rows and the
        // material element follow one another in the same text.
        stream.pushScope(kOlderTableScope);
        stream.pushScope(QVMaterialBaseScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // The address of the scope table, not the element's name, decides the branch: a factory
        // row fills the number table, a material element is handed on.
        if (element.getScopeTable() == kOlderTableScope) {
            std::uint32_t number = 0;
            std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
            // A row counts only if it has both a UUID and a readable number. Otherwise it is
            // passed over and parsing goes on. The rows must come before the material, whose
            // contents refer to factories by these numbers.
            if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
        } else if (element.getScopeTable() == QVMaterialBaseScope) {
            // From here the material's own serializer takes the contents of the element, so the
            // test runs the same reading code, conversion included, that a project would.
            stream.pushHandler(_target.getSerializer());
        }
        return true;
    }

private:
    QVLayeredMaterial& _target;
};

/// Placement values of one old image (or of a specular layer's shared one).
struct Placement {
    // Offset, angle and scale, in the order composed() hands them on. The angle goes to the z
    // rotation, and inherit is the value of the inherit channel: 1 to multiply with what lies
    // below, 0 to stand alone.
    double ox, oy, angle, sx, sy;
    int inherit;
};

// Expected placements are compared as matrices. Taking a product apart again need not give the
// numbers one would write by hand, but composing the parts must give the same matrix.
Matrix composed(const Placement& p)
{
    return MaterialTextureTransformer::composeTextureTransform(KWVector2<double>(p.ox, p.oy), p.angle,
                                                               KWVector2<double>(p.sx, p.sy));
}

// Takes the four channels one by one because they sit in different places: on the image itself for
// most layers, on the layer for a specular one. Only x, y and the z rotation are written; other
// components keep their values.
void place(QVChannelPosition& offset, QVChannelRotation3D& rotation, QVChannelScale& scale, QVChannelEnum& inherit,
           const Placement& p)
{
    offset.getX().setValue(kCMTimeZero, p.ox);
    offset.getY().setValue(kCMTimeZero, p.oy);
    rotation.getZ().setValue(kCMTimeZero, p.angle);
    scale.getX().setValue(kCMTimeZero, p.sx);
    scale.getY().setValue(kCMTimeZero, p.sy);
    inherit.setValue(kCMTimeZero, p.inherit);
}

/// An old image as an older file shows it: visible, placed, with an image.
void showOld(QVChannelImageWithTransform& image, const Placement& p, std::uint32_t node)
{
    // Being visible is what marks an old image as a candidate for the move. Where a layer has a
    // selection channel, that must select the image too, as the bottom layer of the stack shows.
    image.resetFlag(kQVChannelFlagHidden);
    place(*image.getOffset(), image.getRotation(), image.getScale(), image.getInheritTransform(), p);
    // The node's ID goes in as the channel's numeric value and is read back from the map with
    // getObjectID(), so 501 here is expected as 501u there.
    image.getImage().setValue(kCMTimeZero, static_cast<double>(node));
}

// The stack of the older material, top (index 0) to bottom:
//   0 diffuse, image shown, inherits           (kTop)
//   1 specular, intensity and shininess images shown, the layer inherits (kSpecular)
//   2 flat, image shown, does not inherit, placement 2, inverted, levels 0.8/0.1 (kFlat)
//   3 bump map, inherits                       (kBump)
//   4 emissive, glow image shown, inherits     (kGlow)
//   5 diffuse with colour selected; its old image is stored visible (kColour)
constexpr Placement kTop{10, 20, 0.5, 2, 2, 1};
// The scale is even, as in kTop. The product of the two then has no shear and can be stored
// exactly as one offset, rotation and scale.
constexpr Placement kSpecular{5, 0, 0.25, 1.5, 1.5, 1};
// The one placement here that does not inherit, and it splits the stack. Below it the product runs
// G, then B × G; above it the specular layer starts again with S alone, not S × F, and the top
// gets T × S.
constexpr Placement kFlat{3, 4, -0.75, 0.5, 0.25, 0};
// A shift and nothing else. Multiplied with the glow's uneven scale of 1 by 3 it still leaves a
// placement that an offset, a rotation and a scale can express.
constexpr Placement kBump{7, 7, 0, 1, 1, 1};
constexpr Placement kGlow{-2, 1, 1.0, 1, 3, 1};
// Lies under the glow and says it inherits, yet must not take part. If it were counted, the glow's
// expected placement would be a product with this one instead of composed(kGlow).
constexpr Placement kColour{9, 9, 0.1, 4, 4, 1};

// olderMaterial() builds the older state, write() and read() carry a material through XML, and
// expectConverted() holds the expected outcome for both the built and the stored material. The
// intensity tests further down derive from this class to use the same round trip.
class QVLayeredMaterialOlderImagesTest : public doctest::ProjectFileFixture {
protected:
    QVLayeredMaterialOlderImagesTest() : ProjectFileFixture("qvolderimages") {}

    // The default layers are removed so that the layers a test appends start at index 0 and the
    // counts and ID lists hold nothing else. The result is null if the factory's material is of
    // another type.
    static std::unique_ptr<QVLayeredMaterial> empty(const char* name)
    {
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), 0)));
        if (m)
            m->deleteDefaultLayers();
        return m;
    }

    /// The material of the stored older file (see the folder's README).
    static std::unique_ptr<QVLayeredMaterial> olderMaterial()
    {
        auto m = empty("older");
        auto* top = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("top"), 20);
        // Value 2 selects the image for a diffuse, flat or emissive layer. The specular intensity
        // and shininess selections below use 1 for the same purpose.
        dynamic_cast<QVChannel*>(top->selectionChannel())->setValue(kCMTimeZero, 2);
        // Each layer gets a node ID of its own, 501 to 506 from top to bottom, so an image that
        // lands in the wrong layer's map shows up in the checks.
        showOld(*dynamic_cast<QVChannelImageWithTransform*>(top->imageDeprecatedChannel()), kTop, 501);

        auto* specular =
            new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("shine"), 21);
        dynamic_cast<QVChannel*>(specular->getChildWithID(QVMaterialSpecularLayer::kIntensitySelectionID))
            ->setValue(kCMTimeZero, 1);
        dynamic_cast<QVChannel*>(specular->getChildWithID(QVMaterialSpecularLayer::kShininessSelectionID))
            ->setValue(kCMTimeZero, 1);
        // Both images name the same node and both have their own x set to 99. If the conversion
        // used that instead of the layer's shared placement, the offset would differ from the 5 of
        // kSpecular.
        for (QVChannelBase* old : {specular->specularIntensityImageDeprecatedChannel(),
                                   specular->specularShininessImageDeprecatedChannel()}) {
            auto* image = dynamic_cast<QVChannelImageWithTransform*>(old);
            image->resetFlag(kQVChannelFlagHidden);
            image->getImage().setValue(kCMTimeZero, 502.0);
            // Their own placements are not the ones the layer gives them.
            image->getOffset()->getX().setValue(kCMTimeZero, 99.0);
        }
        // Shown but not selected: stays as it is.
        specular->specularMetallicImageDeprecatedChannel()->resetFlag(kQVChannelFlagHidden);
        // The shared placement lives on the layer, which is why the images above are set up by
        // hand and not through showOld().
        place(specular->imageTransformPositionChannel(), specular->imageTransformRotationChannel(),
              specular->imageTransformScaleChannel(), specular->imageTransformInheritChannel(), kSpecular);

        auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 22);
        dynamic_cast<QVChannel*>(flat->selectionChannel())->setValue(kCMTimeZero, 2);
        auto& flatOld = *flat->deprecatedImageChannel();
        showOld(flatOld, kFlat, 503);
        // These settings belong to the image and not to its placement. Together with the levels
        // below they check that the move carries the whole image setup into the map.
        flatOld.getPlacementMode().setValue(kCMTimeZero, 2);
        flatOld.getInvert().setValue(kCMTimeZero, 1);
        flatOld.getWhiteLevel().setValue(kCMTimeZero, 0.8);
        flatOld.getBlackLevel().setValue(kCMTimeZero, 0.1);

        auto* bump = new QVMaterialBumpMapLayer(QVMaterialBumpMapLayer_Factory::getInstance(), KWString("bump"), 23);
        // No selection is set for the bump map: its visible old image is enough for it to be
        // moved.
        showOld(*bump->imageDeprecatedChannel(), kBump, 504);

        auto* glow = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("glow"), 24);
        glow->selectionChannel().setValue(kCMTimeZero, 2);
        showOld(glow->imageDeprecatedChannel(), kGlow, 505);

        auto* colour =
            new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("colour"), 25);
        // The selection is left at the layer's initial value, colour. The image is visible and
        // placed like the others, so only the selection can keep it from moving.
        showOld(*dynamic_cast<QVChannelImageWithTransform*>(colour->imageDeprecatedChannel()), kColour, 506);

        // The element type is spelled out because the pointers are of different layer classes,
        // from which a plain braced list could not deduce one. Appending in this order puts top at
        // index 0 and colour at index 5.
        for (QVChannelFolder* layer : std::initializer_list<QVChannelFolder*>{top, specular, flat, bump, glow, colour})
            m->appendLayer(layer);
        return m;
    }

    // Produces the layout OlderReader expects: the factory rows first, then one material element.
    // Tests compare these strings to prove that a second conversion or a second save changes
    // nothing.
    static std::string write(QVLayeredMaterial& m)
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, 5, 10);
        QVFactories& factories = QVFactories::getInstance();
        // Marks left by an earlier write would put extra rows into the table and make two texts of
        // the same material differ. The marks are cleared first, then set for this material, and
        // only then saved.
        factories.clearNeedsSaving();
        m.markFactoriesForSerialization(stream, false);
        stream.pushScope(kOlderTableScope);
        factories.saveFactories(stream);
        // The table's scope must be off the stack again before the material writes its header,
        // whose element belongs to another scope.
        stream.popScope();
        m.writeHeader(stream, false);
        m.writeBody(stream, false, true, true);
        // Closes the element that writeHeader() opened. The stream is then closed before the
        // string is taken, so the text is complete.
        stream.endElement();
        stream.close();
        return out.str();
    }

    // Tests that compare texts pass the instance ID of the material they wrote, so that the new
    // material is made under the same ID. The stored files are read with the default 0, as their
    // text is not compared directly.
    static std::unique_ptr<QVLayeredMaterial> read(const std::string& text, std::uint32_t id = 0)
    {
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("older"), id)));
        KWXMLReadStream stream(text.data(), text.size());
        OlderReader reader(*m);
        stream.pushHandler(&reader);
        // A failed parse is recorded but does not stop the helper: the material is still returned,
        // filled as far as reading came.
        EXPECT_TRUE(stream.parse());
        return m;
    }

    // If the file cannot be opened the iterators meet at once and the result is an empty string,
    // which the caller checks for before parsing.
    static std::string fixture()
    {
        std::ifstream in(std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/CompositorObject/older-material-images.xml");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Composes the map's current channels at time zero through the same transformer as composed(),
    // so both sides of a comparison follow one convention for the order of offset, rotation and
    // scale.
    static Matrix placementOf(QVChannelMaterialLayerMap& map)
    {
        QVChannelMaterialMapTransform& t = map.getTransform();
        return MaterialTextureTransformer::composeTextureTransform(kCMTimeZero, t.getOffset(), t.getRotation(),
                                                                   t.getScale());
    }

    // Products pass through a decomposition and a new composition, which costs a few rounding
    // steps. The tolerance of 1e-9 allows for those, and the message names the layer and the cell
    // that differ.
    static void expectNear(const Matrix& actual, const Matrix& expected, const char* what)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(actual(r, c), expected(r, c), 1e-9) << what << " (" << r << ", " << c << ")";
    }

    // Checks what every moved image has in common: the old channel is hidden, the map holds its
    // node, and the map's transform source and mode are both 0. Placements are checked separately,
    // since they depend on the layers below.
    static void expectMoved(QVChannelImageWithTransform& old, QVChannelMaterialLayerMap& map, std::uint32_t node,
                            const char* what)
    {
        EXPECT_TRUE(old.testFlag(kQVChannelFlagHidden)) << what;
        EXPECT_EQ(map.getImage().getObjectID(), node) << what;
        EXPECT_EQ(map.getTransform().getTransformSource().getValueAsInt(kCMTimeZero), 0) << what;
        EXPECT_EQ(map.getTransform().getTransformMode().getValueAsInt(kCMTimeZero), 0) << what;
    }

    /// What the conversion of olderMaterial() gives, layer by layer.
    static void expectConverted(QVLayeredMaterial& m)
    {
        // Stops this helper if layers are missing, because the lines after it index 0 to 5. The
        // calling test itself carries on.
        ASSERT_EQ(m.getNumberOfLayers(), 6u);
        auto& top = *dynamic_cast<QVMaterialDiffuseLayer*>(m.getLayer(0));
        auto& specular = *dynamic_cast<QVMaterialSpecularLayer*>(m.getLayer(1));
        auto& flat = *dynamic_cast<QVMaterialFlatLayer*>(m.getLayer(2));
        auto& bump = *dynamic_cast<QVMaterialBumpMapLayer*>(m.getLayer(3));
        auto& glow = *dynamic_cast<QVMaterialEmissiveLayer*>(m.getLayer(4));
        auto& colour = *dynamic_cast<QVMaterialDiffuseLayer*>(m.getLayer(5));

        // From the bottom: the glow and the bump inherit (G, then B × G); the
        // flat image does not (the product starts again, its own channels
        // copied); the specular layer's one transform places both of its
        // images (S × I); the top inherits (T × S).
        expectMoved(glow.imageDeprecatedChannel(), glow.imageChannel(), 505, "glow");
        expectNear(placementOf(glow.imageChannel()), composed(kGlow), "glow");
        expectMoved(*bump.imageDeprecatedChannel(), *bump.bumpMapImageChannel(), 504, "bump");
        // The layer's own placement is the left factor and the product gathered from below the
        // right one. Matrix products do not commute, so swapping them would fail here.
        expectNear(placementOf(*bump.bumpMapImageChannel()), composed(kBump) * composed(kGlow), "bump");

        auto& flatOld = *flat.deprecatedImageChannel();
        QVChannelMaterialLayerMap& flatMap = *flat.imageChannel();
        expectMoved(flatOld, flatMap, 503, "flat");
        QVChannelMaterialMapTransform& ft = flatMap.getTransform();
        // Exact equality is intended. A copied channel value is bit for bit the old one, while a
        // value recovered from a matrix would usually be off in its last digits.
        EXPECT_EQ(ft.getOffset().getX().getValueAsDouble(kCMTimeZero), kFlat.ox) << "copied, not decomposed";
        EXPECT_EQ(ft.getOffset().getY().getValueAsDouble(kCMTimeZero), kFlat.oy);
        EXPECT_EQ(ft.getRotation().getZ().getValueAsDouble(kCMTimeZero), kFlat.angle);
        EXPECT_EQ(ft.getScale().getX().getValueAsDouble(kCMTimeZero), kFlat.sx);
        EXPECT_EQ(ft.getScale().getY().getValueAsDouble(kCMTimeZero), kFlat.sy);
        EXPECT_EQ(ft.getPlacement().getValueAsInt(kCMTimeZero), 2) << "the old placement mode";
        EXPECT_TRUE(flatMap.getInvert().getValueAsInt(kCMTimeZero) != 0);
        // The levels are 0.8 for white and 0.1 for black, so an exchange of the two would be
        // noticed.
        EXPECT_DOUBLE_EQ(flatMap.getWhiteLevel().getValueAsDouble(kCMTimeZero), 0.8);
        EXPECT_DOUBLE_EQ(flatMap.getBlackLevel().getValueAsDouble(kCMTimeZero), 0.1);

        auto* intensityOld = dynamic_cast<QVChannelImageWithTransform*>(specular.specularIntensityImageDeprecatedChannel());
        auto* shininessOld = dynamic_cast<QVChannelImageWithTransform*>(specular.specularShininessImageDeprecatedChannel());
        expectMoved(*intensityOld, *specular.specularIntensityImageChannel(), 502, "intensity");
        expectMoved(*shininessOld, *specular.specularShininessImageChannel(), 502, "shininess");
        // Inheriting here means multiplying with the identity, as the flat layer below reset the
        // product. The expected matrix is therefore S alone.
        expectNear(placementOf(*specular.specularIntensityImageChannel()), composed(kSpecular), "intensity");
        expectNear(placementOf(*specular.specularShininessImageChannel()), composed(kSpecular),
                   "shininess: the same transform as the intensity");
        EXPECT_FALSE(specular.specularMetallicImageDeprecatedChannel()->testFlag(kQVChannelFlagHidden))
            << "metallic type 0 does not show its image";
        // The node of the metallic map stays 0, so leaving the old image visible and leaving the
        // map empty go together.
        EXPECT_EQ(specular.specularMetallicImageChannel()->getImage().getObjectID(), 0u);

        auto& topOld = *dynamic_cast<QVChannelImageWithTransform*>(top.imageDeprecatedChannel());
        expectMoved(topOld, *top.imageChannel(), 501, "top");
        // The right factor is the specular layer's shared placement. It enters the product once,
        // although two images were placed with it.
        expectNear(placementOf(*top.imageChannel()), composed(kTop) * composed(kSpecular), "top");

        auto& colourOld = *dynamic_cast<QVChannelImageWithTransform*>(colour.imageDeprecatedChannel());
        EXPECT_FALSE(colourOld.testFlag(kQVChannelFlagHidden)) << "colour selected: the image stays as stored";
        // The map must stay empty as well: a layer that shows its colour keeps its stored image
        // only in the old channel.
        EXPECT_EQ(colour.imageChannel()->getImage().getObjectID(), 0u);
    }
};

TEST_F(QVLayeredMaterialOlderImagesTest, ImagesAnOlderMaterialShowedMoveIntoTheirMaps)
{
    auto m = olderMaterial();
    // Calls the conversion directly, without any reading, so a failure here points at the
    // conversion itself and not at the parser.
    m->convertDeprecatedImages();
    expectConverted(*m);

    // The text after the first conversion serves as the reference. A second pass that multiplied
    // placements again, or moved an image again, would change it.
    const std::string once = write(*m);
    m->convertDeprecatedImages();
    EXPECT_EQ(write(*m), once) << "converted images are hidden: nothing moves twice";
}

TEST_F(QVLayeredMaterialOlderImagesTest, TheStoredOlderFileIsConvertedOnReadAndThenReadsBackAsSaved)
{
    const std::string older = fixture();
    ASSERT_FALSE(older.empty()) << "tests/data/Talvex/CompositorObject/older-material-images.xml";
    auto converted = read(older);
    // The same expectations as for the material built in memory, so the stored file and
    // olderMaterial() must keep describing the same stack. A change to one needs the same change
    // to the other.
    expectConverted(*converted);

    const std::string saved = write(*converted);
    // Reading runs the conversion again, this time over images that were saved hidden. Equal texts
    // show that the hidden flag survives the file and blocks a second move.
    auto again = read(saved, converted->getInstanceID());
    EXPECT_EQ(write(*again), saved) << "a converted file converts nothing";
}

TEST_F(QVLayeredMaterialOlderImagesTest, NonInheritingImagesAndCurrentFilesAreLeftAsTheyAre)
{
    // A material of today: every old image hidden; reading it changes nothing.
    auto current = empty("older");
    // Both layers are appended as they come from their constructors, with nothing shown or
    // selected by hand. This guards against a conversion that touches materials which do not need
    // one.
    current->appendLayer(
        new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 30));
    current->appendLayer(
        new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("s"), 31));
    const std::string text = write(*current);
    EXPECT_EQ(write(*read(text, current->getInstanceID())), text);

    // Inherit off in a specular layer: each shown image takes the layer's own
    // channels; the product above starts from the identity.
    auto m = empty("plain");
    auto* top = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("top"), 40);
    dynamic_cast<QVChannel*>(top->selectionChannel())->setValue(kCMTimeZero, 2);
    showOld(*dynamic_cast<QVChannelImageWithTransform*>(top->imageDeprecatedChannel()), kTop, 601);
    auto* specular = new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("s"), 41);
    // Two images from different parts of the specular layer are selected, with 1 for the intensity
    // and 2 for the anisotropic angle. This shows that the layer's placement is not reserved for
    // one group of images.
    dynamic_cast<QVChannel*>(specular->getChildWithID(QVMaterialSpecularLayer::kIntensitySelectionID))
        ->setValue(kCMTimeZero, 1);
    dynamic_cast<QVChannel*>(specular->getDescendant(QVMaterialSpecularLayer::kAnisotropicSelectionID))
        ->setValue(kCMTimeZero, 2);
    // Only the hidden flag is cleared here and no node is set. The placement is still expected in
    // the map, so a shown image moves even when it names no node.
    for (QVChannelImageWithTransform* old :
         {dynamic_cast<QVChannelImageWithTransform*>(specular->specularIntensityImageDeprecatedChannel()),
          specular->anisotropicAngleImageDeprecatedChannel()})
        old->resetFlag(kQVChannelFlagHidden);
    // The same numbers as the inheriting case with only the flag changed, so any difference in the
    // outcome comes from inherit.
    Placement own = kSpecular;
    own.inherit = 0;
    place(specular->imageTransformPositionChannel(), specular->imageTransformRotationChannel(),
          specular->imageTransformScaleChannel(), specular->imageTransformInheritChannel(), own);
    m->appendLayer(top);
    m->appendLayer(specular);
    m->convertDeprecatedImages();

    // Exact values again, because without inheriting the channels are copied. One component each
    // of offset, rotation and scale is enough to tell a copy from a map left untouched.
    for (QVChannelMaterialLayerMap* map :
         {specular->specularIntensityImageChannel(), specular->anisotropicAngleImageChannel()}) {
        QVChannelMaterialMapTransform& t = map->getTransform();
        EXPECT_EQ(t.getOffset().getX().getValueAsDouble(kCMTimeZero), own.ox);
        EXPECT_EQ(t.getRotation().getZ().getValueAsDouble(kCMTimeZero), own.angle);
        EXPECT_EQ(t.getScale().getY().getValueAsDouble(kCMTimeZero), own.sy);
    }
    EXPECT_TRUE(specular->anisotropicAngleImageDeprecatedChannel()->testFlag(kQVChannelFlagHidden));
    // In the inheriting stack the top became T × S; here it must be T alone. The specular layer's
    // placement is used for its own images but is not passed upwards.
    expectNear(placementOf(*top->imageChannel()), composed(kTop), "the top inherits from the identity");
}

/// A style that owns materials, as text styles do.
class OwningStyle : public QVStyle {
public:
    explicit OwningStyle(const char* name) : QVStyle(nullptr, KWString(name), 0) {}
    ~OwningStyle() override
    {
        // Index 0 is removed until none are left, while the derived object still exists. The tests
        // give their materials to the style with release(), so nothing else holds on to them.
        while (getNumberOfMaterials() > 0)
            removeMaterialAtIndex(0);
    }
};

TEST_F(QVLayeredMaterialOlderImagesTest, APresetFromAMaterialThatReadASeedGivesTheStyleThatSeed)
{
    OwningStyle first("first");
    // release() hands the material to the style, and the raw pointer remains usable as long as the
    // style lives and keeps it.
    QVLayeredMaterial* seeded = empty("seeded").release();
    first.addMaterial(seeded);
    // Set after the material was added, and on the style rather than on the material, so a seed
    // found in the text below can only have come through the style.
    first.getSeedChannel().setValue(kCMTimeZero, 12345.0);
    std::ostringstream out;
    {
        // Writes the material alone, without the factory rows that write() puts in front. The
        // block ends the stream's life before the text is used.
        KWXMLWriteStream stream(out, 5, 10);
        seeded->writeHeader(stream, false);
        seeded->writeBody(stream, true, true, true);
        stream.endElement();
        stream.close();
    }
    // Confirms that the seed really is in the text. Without it, a failure to load the seed below
    // could not be told from a failure to save it.
    ASSERT_NE(out.str().find("styleJitterRandomSeed"), std::string::npos);
    auto source = read(out.str());
    // The material read here belongs to no style that could take the seed, so it keeps the value
    // itself until it is applied as a preset.
    ASSERT_TRUE(source->hasLoadedSeed());
    EXPECT_EQ(source->loadedSeed(), 12345u);

    OwningStyle second("second");
    QVLayeredMaterial* target = empty("target").release();
    second.addMaterial(target);
    // Kept from before the preset is applied. Taking over another material's contents must not
    // replace the identity of the target's root channel.
    const std::uint32_t rootID = target->getRootChannel()->getID();
    target->setPresetFromMaterial(*source);
    // The preset is applied to a material, but the seed has to arrive in the style that owns it.
    EXPECT_EQ(second.getSeedChannel().getValueAsInt(kCMTimeZero), 12345);
    EXPECT_EQ(target->getRootChannel()->getID(), rootID);
    EXPECT_TRUE(target->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) << "still saved by its style";
    EXPECT_FALSE(target->isEdited());

    // A material that read no seed leaves the style's as it is.
    auto plain = empty("plain");
    // A value different from both 12345 and 0, so that either a repeat of the earlier seed or a
    // reset would be seen.
    second.getSeedChannel().setValue(kCMTimeZero, 7.0);
    target->setPresetFromMaterial(*plain);
    EXPECT_EQ(second.getSeedChannel().getValueAsInt(kCMTimeZero), 7);
}

TEST_F(QVLayeredMaterialOlderImagesTest, MaterialsAreSimilarWhenTheirCompoundLayersAreOfOneKindEach)
{
    // Each row lists the layer factories of two materials, top first, with the facet value given
    // to the second one. The first keeps the facet value it was made with.
    struct Case {
        const char* name;
        std::vector<QVFactory*> mine, theirs;
        std::uint32_t theirFacets;
        bool similar;
    };
    // The diffuse factory stands for layers that are not compound. Two materials with one diffuse
    // layer each are not similar, although their kinds agree, whereas two with one substance layer
    // each are.
    QVFactory* diffuse = QVMaterialDiffuseLayer_Factory::getInstance();
    QVFactory* substance = QVMaterialSubstanceLayer_Factory::getInstance();
    QVFactory* finish = QVMaterialFinishLayer_Factory::getInstance();
    const Case cases[] = {
        {"no layers", {}, {}, 31, true},
        {"one substance each", {substance}, {substance}, 31, true},
        {"substance over finish each", {substance, finish}, {substance, finish}, 31, true},
        {"one diffuse each", {diffuse}, {diffuse}, 31, false},
        {"substance against finish", {substance}, {finish}, 31, false},
        {"other counts", {substance}, {substance, substance}, 31, false},
        {"other facets", {substance}, {substance}, 1, false},
    };
    // A row passes through three conditions: equal counts, matching compound kinds position by
    // position, and equal facets. The last three rows each break just one of them, and two
    // materials without layers pass them all.
    for (const Case& c : cases) {
        auto a = empty("a");
        auto b = empty("b");
        // IDs run on from 50 across both materials, so matching layers never share an ID and
        // similarity cannot rest on one.
        std::uint32_t id = 50;
        for (QVFactory* f : c.mine)
            a->appendLayer(dynamic_cast<QVChannelFolder*>(
                dynamic_cast<QVChannelFactory*>(f)->createChannel(KWString("l"), id++)));
        for (QVFactory* f : c.theirs)
            b->appendLayer(dynamic_cast<QVChannelFolder*>(
                dynamic_cast<QVChannelFactory*>(f)->createChannel(KWString("l"), id++)));
        // 31 agrees with what the first material has from the start, so those rows differ only in
        // their layers. The last row sets 1 and fails on the facets alone.
        b->facetAssignmentChannel().setValue(kCMTimeZero, c.theirFacets);
        EXPECT_EQ(a->isSimilarToMaterial(*b), c.similar) << c.name;
    }
}

TEST_F(QVLayeredMaterialOlderImagesTest, TheMaterialListsTheImageNodesOfItsLayersTopFirst)
{
    auto m = olderMaterial();
    auto* bare = new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("bare"), 26);
    // Appended last and so at the bottom, index 6. Its zeros end both lists and show that layers
    // without images still take up their places.
    m->appendLayer(bare);
    std::vector<std::uint32_t> bareIDs;
    bare->getImageNodeIDs(bareIDs);
    // Four old images and four maps, each reporting 0. An empty channel keeps its slot instead of
    // being left out, so positions in the list stay fixed for a layer kind.
    EXPECT_EQ(bareIDs, std::vector<std::uint32_t>(8, 0u)) << "a specular layer without images gives eight zeros";

    std::vector<std::uint32_t> ids;
    m->getImageNodeIDList(ids);
    // Each simple layer: its older image, then its map (empty before the
    // conversion); the specular layer: four older images, then four maps.
    const std::vector<std::uint32_t> before{501, 0, 502, 502, 0, 0, 0, 0, 0, 0, 503, 0, 504, 0, 505, 0, 506, 0,
                                            0,   0, 0,   0,   0, 0, 0, 0};
    // The count is 26: eight for each of the two specular layers and two for each of the five
    // others. Only the first slot of a pair is filled, since nothing has been converted yet.
    EXPECT_EQ(ids, before);
    m->convertDeprecatedImages();
    ids.clear();
    m->getImageNodeIDList(ids);
    const std::vector<std::uint32_t> after{501, 501, 502, 502, 0, 0, 502, 502, 0, 0, 503, 503, 504, 504, 505, 505,
                                           506, 0,   0,   0,   0, 0, 0,   0,   0, 0};
    // The second slots now repeat the first, as in 501, 501, while the specular 502s reappear four
    // places on. The colour layer still gives 506, 0 because its image did not move.
    EXPECT_EQ(ids, after) << "the old channels keep their images, hidden";
}

TEST_F(QVLayeredMaterialOlderImagesTest, AGlowMapReadWithItsInvertShownHidesItAgain)
{
    auto m = empty("older");
    auto* glow = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("glow"), 24);
    // Made visible by hand so that the text stores the invert channel as shown. Reading has to
    // correct what the file says and not merely keep a new map's state.
    glow->imageChannel().getInvert().resetFlag(kQVChannelFlagHidden);
    m->appendLayer(glow);
    const std::string text = write(*m);
    auto again = read(text, m->getInstanceID());
    auto* readGlow = dynamic_cast<QVMaterialEmissiveLayer*>(again->getLayer(0));
    ASSERT_TRUE(readGlow);
    EXPECT_TRUE(readGlow->imageChannel().getInvert().testFlag(kQVChannelFlagHidden));
}

TEST_F(QVLayeredMaterialOlderImagesTest, InsideTheHostApplicationAMapsImageTakesTheSecondVisibilityFlag)
{
    // Made and written outside the host: the image well carries no such flag.
    _app.hosted = false;
    // The material and its text are made once, with the host setting off. What the loop sees can
    // then only come from the setting at the time of making or reading.
    auto m = empty("m");
    auto* glow = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("glow"), 24);
    m->appendLayer(glow);
    // Establishes the starting point: the saved text holds an image without the flag, so a flag
    // seen after reading was not carried in by the file.
    EXPECT_FALSE(glow->imageChannel().getImage().testFlag(kQVChannelFlagHiddenForNow));
    const std::string text = write(*m);

    struct Case {
        bool hosted;
        bool flagged;
    };
    // The hosted case runs first and the other after it, which also shows that the flag is decided
    // afresh each time and does not linger once hosted is switched off.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.hosted);
        // Must be set before the map is constructed and before the text is read, since both take
        // their flag from it.
        _app.hosted = c.hosted;
        QVChannelMaterialLayerMap made(QVChannelMaterialLayerMap_Factory::getInstance(), KWString("Map"), 108);
        EXPECT_EQ(made.getImage().testFlag(kQVChannelFlagHiddenForNow), c.flagged) << "a new map";
        // The same text gives a flagged image in one round and an unflagged one in the other, so
        // the setting overrides the stored flags.
        auto again = read(text, m->getInstanceID());
        auto* readGlow = dynamic_cast<QVMaterialEmissiveLayer*>(again->getLayer(0));
        ASSERT_TRUE(readGlow);
        EXPECT_EQ(readGlow->imageChannel().getImage().testFlag(kQVChannelFlagHiddenForNow), c.flagged)
            << "a map read from a project";
    }
    // The second round already leaves it false; stating it keeps the test ending outside the host
    // even if the cases are reordered or extended.
    _app.hosted = false;
}

TEST_F(QVLayeredMaterialOlderImagesTest, AChannelFindsTheMapAndThePlacementAboveIt)
{
    auto* layer = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 30);
    auto m = empty("m");
    m->appendLayer(layer);
    QVChannelMaterialLayerMap& map = *layer->imageChannel();
    QVChannelMaterialMapTransform& placement = map.getTransform();
    struct Case {
        const char* name;
        QVChannelBase* channel;
        QVChannelMaterialLayerMap* map;
        QVChannelMaterialMapTransform* transform;
    };
    // Both lookups search strictly above the given channel. The placement therefore finds its map
    // but no placement, and the map finds neither. A channel outside any map and a null channel
    // give null.
    const Case cases[] = {
        {"the offset's x", &placement.getOffset().getX(), &map, &placement},
        {"the transform source", &placement.getTransformSource(), &map, &placement},
        {"the placement itself", &placement, &map, nullptr},
        {"the map's invert", &map.getInvert(), &map, nullptr},
        {"the map itself", &map, nullptr, nullptr},
        {"the layer's alpha", layer->alphaChannel(), nullptr, nullptr},
        {"none", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwningMaterialLayerMapChannel(c.channel), c.map) << c.name;
        EXPECT_EQ(OwningMaterialMapTransformChannel(c.channel), c.transform) << c.name;
    }
}

} // namespace qvolderimages_test

namespace qvolderimages_test {

// Older layers kept one intensity (and a specular layer one shininess) with
// a separate environment value; current ones keep both halves in one
// two-part channel. Reading such a layer moves the values over once.
class QVLayeredMaterialOlderIntensitiesTest : public QVLayeredMaterialOlderImagesTest {
protected:
    // The cast is to a reference, so a child of another type throws std::bad_cast and ends the
    // test, instead of yielding a null pointer that would be used later.
    static QVChannel& channel(QVChannelFolder& layer, std::uint32_t id)
    {
        return dynamic_cast<QVChannel&>(*layer.getChildWithID(id));
    }
    // The two-part channels are scale channels used as a pair: x holds the half for the lights, y
    // the half for the environment.
    static QVChannelScale& pair(QVChannelFolder& layer, std::uint32_t id)
    {
        return dynamic_cast<QVChannelScale&>(*layer.getChildWithID(id));
    }
    // The value is read by the conversion only while the channel is visible, so showing it and
    // setting it go together.
    static void showOlder(QVChannel& c, double value)
    {
        c.resetFlag(kQVChannelFlagHidden);
        c.setValue(kCMTimeZero, value);
    }

    /// Top to bottom: a diffuse layer (intensity 0.5, environment 0.8); a
    /// specular layer with both selections 0 (intensity 0.6 animated to 0.9 at
    /// 1 s, environment intensity 0.5, shininess 0.3, environment shininess
    /// 0.7); a specular layer whose intensity and shininess come from maps
    /// (selection 1) with the same older values.
    static std::unique_ptr<QVLayeredMaterial> olderIntensities()
    {
        auto m = empty("older intensities");
        auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("matte"), 30);
        // In a diffuse layer 100 is the older intensity and 106 its environment value; both end up
        // in the pair with ID 107.
        showOlder(channel(*diffuse, 100), 0.5);
        showOlder(channel(*diffuse, 106), 0.8);
        m->appendLayer(diffuse);
        // Two layers with the same older values, differing only in their selection. Any difference
        // in the outcome is thus due to whether a map is selected.
        for (std::uint32_t id : {31u, 32u}) {
            auto* specular =
                new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("shine"), id);
            QVChannel& intensity = channel(*specular, QVMaterialSpecularLayer::kIntensityDeprecatedID);
            intensity.resetFlag(kQVChannelFlagHidden);
            // Keyframes are set on the curve, not a single value, to see whether the whole
            // animation moves or just its value at time zero.
            intensity.getCurve()->setKeyframe(kCMTimeZero, 0.6);
            intensity.getCurve()->setKeyframe(CMTimeMake(1, 1), 0.9);
            showOlder(channel(*specular, QVMaterialSpecularLayer::kEnvironmentIntensityID), 0.5);
            showOlder(channel(*specular, QVMaterialSpecularLayer::kShininessDeprecatedID), 0.3);
            showOlder(channel(*specular, QVMaterialSpecularLayer::kEnvironmentShininessID), 0.7);
            // The current halves start hidden, as an older file had them.
            pair(*specular, QVMaterialSpecularLayer::kBrightnessID).getX().setFlag(kQVChannelFlagHidden);
            pair(*specular, QVMaterialSpecularLayer::kShininessID).getX().setFlag(kQVChannelFlagHidden);
            // Layer 31 gets selection 0 and uses its own values; layer 32 gets 1 and takes both
            // intensity and shininess from maps.
            const double selection = id == 31 ? 0 : 1;
            channel(*specular, QVMaterialSpecularLayer::kIntensitySelectionID).setValue(kCMTimeZero, selection);
            channel(*specular, QVMaterialSpecularLayer::kShininessSelectionID).setValue(kCMTimeZero, selection);
            m->appendLayer(specular);
        }
        return m;
    }

    // As with fixture(), a file that cannot be opened gives an empty string, and the test asserts
    // against that before it parses.
    static std::string storedIntensities()
    {
        std::ifstream in(std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/CompositorObject/older-material-intensities.xml");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void expectIntensitiesConverted(QVLayeredMaterial& m)
    {
        ASSERT_EQ(m.getNumberOfLayers(), 3u);
        QVChannelFolder& diffuse = *m.getLayer(0);
        QVChannelScale& matte = pair(diffuse, 107);
        EXPECT_DOUBLE_EQ(matte.getX().getValueAsDouble(kCMTimeZero), 0.5) << "the lights take the intensity";
        // The older environment value was a factor on the intensity, while the new half stands
        // alone: 0.8 × 0.5 = 0.4. Moving 0.8 over unchanged would make the environment twice as
        // strong.
        EXPECT_DOUBLE_EQ(matte.getY().getValueAsDouble(kCMTimeZero), 0.4) << "the environment, scaled by it";
        EXPECT_TRUE(channel(diffuse, 100).testFlag(kQVChannelFlagHidden));
        EXPECT_TRUE(channel(diffuse, 106).testFlag(kQVChannelFlagHidden));

        struct Expected {
            const char* what;
            double lightsAt0, lightsAt1, environment, shininess, environmentShininess;
        };
        // With a map selected the lights keep their own value (1 and 0.5 for
        // a new layer) but show; the environment halves always move.
        const Expected expected[] = {
            {"selections 0", 0.6, 0.9, 0.3, 0.3, 0.7},
            {"maps selected", 1.0, 1.0, 0.3, 0.5, 0.7},
        };
        // For both rows the environment half is 0.5 × 0.6 = 0.3. The second row uses the older
        // intensity of 0.6 too, although its lights keep 1.0, so the factor is the older channel
        // and not the new half.
        for (std::size_t i = 0; i < 2; ++i) {
            const Expected& e = expected[i];
            QVChannelFolder& specular = *m.getLayer(1 + i);
            QVChannelScale& brightness = pair(specular, QVMaterialSpecularLayer::kBrightnessID);
            QVChannelScale& shininess = pair(specular, QVMaterialSpecularLayer::kShininessID);
            // At 0 s and 1 s the first layer gives 0.6 and 0.9, the keyframes of the older
            // channel. The second stays at 1.0 at both times, so no part of the animation is taken
            // over when a map is selected.
            EXPECT_DOUBLE_EQ(brightness.getX().getValueAsDouble(kCMTimeZero), e.lightsAt0) << e.what;
            EXPECT_DOUBLE_EQ(brightness.getX().getValueAsDouble(CMTimeMake(1, 1)), e.lightsAt1)
                << e.what << ": the animation comes along";
            EXPECT_DOUBLE_EQ(brightness.getY().getValueAsDouble(kCMTimeZero), e.environment) << e.what;
            EXPECT_DOUBLE_EQ(shininess.getX().getValueAsDouble(kCMTimeZero), e.shininess) << e.what;
            // Unlike the intensity, the environment shininess is taken as it is: 0.7, and not 0.7
            // × 0.3.
            EXPECT_DOUBLE_EQ(shininess.getY().getValueAsDouble(kCMTimeZero), e.environmentShininess)
                << e.what << ": not scaled";
            // The fixture hid these halves, so being visible here is the conversion's work. It
            // applies to the layer with maps as well, where the value itself was not moved.
            EXPECT_FALSE(brightness.getX().testFlag(kQVChannelFlagHidden)) << e.what;
            EXPECT_FALSE(shininess.getX().testFlag(kQVChannelFlagHidden)) << e.what;
            // All four older channels must end hidden, including those whose value was not used
            // because a map is selected. One left visible would be converted again on the next
            // read.
            for (std::uint32_t id :
                 {QVMaterialSpecularLayer::kIntensityDeprecatedID, QVMaterialSpecularLayer::kEnvironmentIntensityID,
                  QVMaterialSpecularLayer::kShininessDeprecatedID, QVMaterialSpecularLayer::kEnvironmentShininessID})
                EXPECT_TRUE(channel(specular, id).testFlag(kQVChannelFlagHidden)) << e.what << " " << id;
        }
    }
};

TEST_F(QVLayeredMaterialOlderIntensitiesTest, OlderIntensitiesAndShininessesMoveIntoBothHalvesOnceOnRead)
{
    auto built = olderIntensities();
    // Written before any conversion, so the text holds the older channels visible and the current
    // halves hidden.
    const std::string older = write(*built);
    // With this variable set, the stored sample is written anew from olderIntensities() and then
    // read by the rest of the same run. Otherwise the file on disk is used and the built text goes
    // unused.
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is read below.
        std::ofstream(std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/CompositorObject/older-material-intensities.xml")
            << older;
    }
    const std::string stored = storedIntensities();
    ASSERT_FALSE(stored.empty()) << "tests/data/Talvex/CompositorObject/older-material-intensities.xml";
    auto converted = read(stored);
    expectIntensitiesConverted(*converted);

    const std::string saved = write(*converted);
    auto again = read(saved, converted->getInstanceID());
    // The values must still be right after a second read. If the environment were scaled again,
    // 0.3 would become 0.18 here.
    expectIntensitiesConverted(*again);
    EXPECT_EQ(write(*again), saved) << "a converted layer moves nothing again";
}

TEST_F(QVLayeredMaterialOlderIntensitiesTest, TheStylesOlderReflectivityBecomesTheEnvironmentShininessOnly)
{
    auto m = olderIntensities();
    auto& specular = dynamic_cast<QVMaterialSpecularLayer&>(*m->getLayer(1));
    QVChannel& environmentShininess = channel(specular, QVMaterialSpecularLayer::kEnvironmentShininessID);
    // Hidden on purpose, so that its flags can be told from those of the newly made source
    // channel. The copy must bring the curve and leave the flags alone.
    environmentShininess.setFlag(kQVChannelFlagHidden);
    const std::uint64_t flags = environmentShininess.getFlags();
    // The source is animated and has its own ID, 515. The checks below then show that the
    // animation is copied while the target keeps its own ID.
    QVChannelDouble reflectivity(0.25, KWString("Material Environment Reflectivity"), nullptr, 515, 0);
    reflectivity.getCurve()->setKeyframe(kCMTimeZero, 0.25);
    reflectivity.getCurve()->setKeyframe(CMTimeMake(2, 1), 0.75);
    specular.copyDeprecatedEnvironmentChannels(reflectivity);
    EXPECT_DOUBLE_EQ(environmentShininess.getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_DOUBLE_EQ(environmentShininess.getValueAsDouble(CMTimeMake(2, 1)), 0.75);
    EXPECT_EQ(environmentShininess.getFlags(), flags) << "it keeps its own flags";
    EXPECT_EQ(environmentShininess.getID(), QVMaterialSpecularLayer::kEnvironmentShininessID);

    // Other kinds take nothing.
    QVChannelFolder& diffuse = *m->getLayer(0);
    // Comparing the whole material's text covers every channel of the diffuse layer at once, not
    // just those a copy might be expected to touch.
    const std::string before = write(*m);
    // The call goes through the common base class, as it would for a caller that does not know the
    // layer's kind. For a diffuse layer it must have no effect.
    dynamic_cast<QVMaterialLayerBase&>(diffuse).copyDeprecatedEnvironmentChannels(reflectivity);
    EXPECT_EQ(write(*m), before);
}

TEST_F(QVLayeredMaterialOlderIntensitiesTest, ANewFlatLayersMapRepeatsByDefaultAndReadsBackTheSame)
{
    auto m = empty("older");
    auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 40);
    m->appendLayer(flat);
    auto& wrap = dynamic_cast<QVChannel&>(*flat->imageChannel()->getChildWithID(5));
    // Both the value and the default are checked. A value of 1 over a different default would
    // behave the same now but change when the channel is reset.
    EXPECT_EQ(wrap.getValueAsInt(kCMTimeZero), 1);
    EXPECT_DOUBLE_EQ(wrap.getDefaultValue(), 1.0) << "the value and the default, as every layer's map";
    const std::string first = write(*m);
    auto back = read(first, m->getInstanceID());
    auto& readWrap = dynamic_cast<QVChannel&>(
        *dynamic_cast<QVMaterialFlatLayer&>(*back->getLayer(0)).imageChannel()->getChildWithID(5));
    EXPECT_EQ(readWrap.getValueAsInt(kCMTimeZero), 1);
    EXPECT_DOUBLE_EQ(readWrap.getDefaultValue(), 1.0);
    // If the value and default differed between a newly made map and one that was read, the second
    // text would differ from the first. Equality shows that one save is enough to reach a stable
    // file.
    EXPECT_EQ(write(*back), first) << "the first save already reads back as written";
}

} // namespace qvolderimages_test
