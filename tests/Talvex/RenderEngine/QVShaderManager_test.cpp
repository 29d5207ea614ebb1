// The shader store: replacing, looking up and purging shaders by name.

#include <Talvex/RenderEngine/QVShaderManager.h>

#include <rasterine/RSContext.h>
#include <rasterine/RSShader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

/// Counts the shaders alive.
class CountedShader : public RSShader {
public:
    CountedShader() { ++alive; }
    ~CountedShader() override { --alive; }
    // Atomic because the concurrent test creates and deletes shaders on several threads at once.
    static inline std::atomic<int> alive{0};
};

TEST(QVShaderManager, ReplacesLooksUpAndPurges)
{
    QVShaderManager* m = QVShaderManager::getInstance();
    ASSERT_EQ(m, QVShaderManager::getInstance());
    m->purgeAll();
    // Taken after the purge, so later counts measure just the shaders this test adds.
    const int before = CountedShader::alive;

    auto* first = new CountedShader;
    m->addShader("qvTestShader", first);
    EXPECT_EQ(m->getShader("qvTestShader"), first);
    // Looked up by the name's text, not its address.
    const std::string name = "qvTestShader";
    EXPECT_EQ(m->getShader(name.c_str()), first);
    EXPECT_EQ(m->getShader("qvOther"), nullptr);

    // A second shader under the name deletes the first and is stored.
    auto* second = new CountedShader;
    // The store owns what it is given, so `first` dangles from here on and must not be used again.
    m->addShader("qvTestShader", second);
    EXPECT_EQ(CountedShader::alive, before + 1);
    EXPECT_EQ(m->getShader("qvTestShader"), second);
    // Adding the stored shader again keeps it alive.
    m->addShader("qvTestShader", second);
    // Replacing has to notice that the pointer is the one already held; deleting the old entry
    // blindly would leave the store with a dead shader.
    EXPECT_EQ(CountedShader::alive, before + 1);
    EXPECT_EQ(m->getShader("qvTestShader"), second);

    m->addShader("qvOther", new CountedShader);
    m->purgeAll();
    EXPECT_EQ(CountedShader::alive, before);
    EXPECT_EQ(m->getShader("qvTestShader"), nullptr);
    EXPECT_EQ(m->getShader("qvOther"), nullptr);
}

TEST(QVShaderManager, TheGraphicsPurgeEmptiesTheStore)
{
    QVShaderManager* m = QVShaderManager::getInstance();
    // No purge comes first, so the final count matches only if the store holds no counted shader
    // at this point. The tests here leave it that way.
    const int before = CountedShader::alive;
    m->addShader("qvPurged", new CountedShader);
    RSPurgeAll();
    EXPECT_EQ(m->getShader("qvPurged"), nullptr);
    EXPECT_EQ(CountedShader::alive, before);
}

TEST(QVShaderManagerConcurrent, AddsAndLookUpsFromManyThreads)
{
    QVShaderManager* m = QVShaderManager::getInstance();
    static const char* const names[] = {"qvT0", "qvT1", "qvT2", "qvT3"};
    const int before = CountedShader::alive;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([m, t] {
            for (int k = 0; k < 200; ++k) {
                // For the same k the four threads write four different names, but they drift
                // apart, so replacements of one name can collide. The look-up's result is dropped
                // because another thread may delete that shader at any moment.
                m->addShader(names[(t + k) % 4], new CountedShader);
                (void)m->getShader(names[k % 4]);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // All threads are joined before counting. Of the 800 shaders added, the last one under each of
    // the four names survives and the other 796 are deleted.
    EXPECT_EQ(CountedShader::alive, before + 4);
    m->purgeAll();
    EXPECT_EQ(CountedShader::alive, before);
}

} // namespace
