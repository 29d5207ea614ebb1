/*
 * Tests a map that holds values of any type under one key type, mainly in the form used for
 * texture metadata, where a key joins a tag and a texture address. A get copies the value out and
 * returns true only if the key exists and the stored type is the one asked for; otherwise the
 * caller's variable keeps its value. The last test ties the map to texture lifetime, since freeing
 * a texture must remove its entries.
 */
#include <rasterine/AnyMap_Template.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TextureImpl.h>
#include <rasterine/TextureMetaData.h>

#include <kernwell/KWSpinLock.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Rasterine::Private::AnyMap_Template;
using Rasterine::Private::kTextureTagHasTransparency;
using Rasterine::Private::kTextureTagTransparencyChecked;
using Rasterine::Private::TextureImpl;
using Rasterine::Private::TextureMetaDataKey;
using Rasterine::Private::TextureMetaDataMap;

namespace {

// Distinct texture addresses for keys; the map never dereferences them.
TextureImpl* fakeTexture(int i)
{
    // The array is static so that the same index gives the same address in every call and thread.
    // The index must stay below 16.
    static char storage[16];
    return reinterpret_cast<TextureImpl*>(&storage[i]);
}

} // namespace

TEST(TextureMetaData, tagsAreTheirFourCharacters)
{
    // Each tag packs four ASCII codes with the first character in the highest byte: 0x74, 0x72,
    // 0x6E, 0x73 spell "trns".
    EXPECT_EQ(kTextureTagHasTransparency, 0x74726E73u);
    EXPECT_EQ(kTextureTagTransparencyChecked, 0x7463686Bu);
}

TEST(AnyMap_Template, getAfterSetYieldsTheValue)
{
    TextureMetaDataMap map;
    const TextureMetaDataKey key(kTextureTagHasTransparency, fakeTexture(0));
    map.set<bool>(key, true);
    bool out = false;
    EXPECT_TRUE(map.get<bool>(key, out));
    EXPECT_TRUE(out);
}

TEST(AnyMap_Template, missingKeyLeavesOutUntouched)
{
    TextureMetaDataMap map;
    map.set<bool>(TextureMetaDataKey(kTextureTagHasTransparency, fakeTexture(0)), true);
    // Starts as true so that a failed get which wrote a default of false would be noticed.
    bool out = true;
    // Other tag, same texture; same tag, other texture.
    EXPECT_FALSE(map.get<bool>(TextureMetaDataKey(kTextureTagTransparencyChecked, fakeTexture(0)), out));
    EXPECT_FALSE(map.get<bool>(TextureMetaDataKey(kTextureTagHasTransparency, fakeTexture(1)), out));
    EXPECT_TRUE(out);
}

TEST(AnyMap_Template, secondSetReplacesTheFirst)
{
    TextureMetaDataMap map;
    const TextureMetaDataKey key(kTextureTagTransparencyChecked, fakeTexture(2));
    map.set<bool>(key, true);
    map.set<bool>(key, false);
    bool out = true;
    EXPECT_TRUE(map.get<bool>(key, out));
    EXPECT_FALSE(out);
    EXPECT_EQ(map.size(), 1u);
}

TEST(AnyMap_Template, valueOfAnotherTypeIsNotReturned)
{
    AnyMap_Template<int, KWSpinLock> map;
    map.set<int>(1, 42);
    bool flag = true;
    // A get of the wrong type acts like a missing key. The stored 42 is not converted to bool,
    // although the language would allow it.
    EXPECT_FALSE(map.get<bool>(1, flag));
    EXPECT_TRUE(flag);

    // A set of another type replaces the value and its type.
    map.set<std::string>(1, "text");
    int number = -1;
    EXPECT_FALSE(map.get<int>(1, number));
    EXPECT_EQ(number, -1);
    std::string text;
    EXPECT_TRUE(map.get<std::string>(1, text));
    EXPECT_EQ(text, "text");
}

TEST(AnyMap_Template, concurrentSetsAndGetsKeepEachKeysLastValue)
{
    TextureMetaDataMap map;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own key, so it must read back exactly what it just set,
        // while all four change the same map. `t` is captured by value because the loop variable
        // moves on.
        threads.emplace_back([&map, t] {
            const TextureMetaDataKey key(kTextureTagHasTransparency, fakeTexture(t));
            for (int i = 0; i < 2000; ++i) {
                map.set<int>(key, i);
                int out = -1;
                EXPECT_TRUE(map.get<int>(key, out));
                EXPECT_EQ(out, i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, each key must hold 1999, the last value its thread wrote.
    for (int t = 0; t < 4; ++t) {
        int out = -1;
        EXPECT_TRUE(map.get<int>(TextureMetaDataKey(kTextureTagHasTransparency, fakeTexture(t)), out));
        EXPECT_EQ(out, 1999);
    }
}

TEST(TextureHandle, sharesTheTextureAndFreesItWithTheLastReference)
{
    const Rasterine::TextureHandle empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.getName(), 0u);

    TextureMetaDataMap& map = Rasterine::TextureHandle::getMetaDataMap();
    // The map is shared by the whole process and may already hold entries, so the test compares
    // against this count and not against zero.
    const std::size_t before = map.size();
    {
        Rasterine::TextureHandle texture = Rasterine::TextureHandle::wrap(17);
        EXPECT_EQ(texture.getName(), 17u);
        map.set<bool>(TextureMetaDataKey(kTextureTagHasTransparency, texture.getImpl()), true);
        map.set<bool>(TextureMetaDataKey(kTextureTagTransparencyChecked, texture.getImpl()), true);
        EXPECT_EQ(map.size(), before + 2);
        {
            // The copy points at the same texture object, so the end of this block drops a
            // reference but frees nothing.
            const Rasterine::TextureHandle copy = texture;
            EXPECT_EQ(copy.getImpl(), texture.getImpl());
        }
        // Releasing the copy keeps the texture and its metadata.
        bool out = false;
        EXPECT_TRUE(map.get<bool>(TextureMetaDataKey(kTextureTagHasTransparency, texture.getImpl()), out));
        EXPECT_TRUE(out);
    }
    // The freed texture's entries are gone, so a later texture at the same
    // address does not inherit them.
    EXPECT_EQ(map.size(), before);
}
