/*
 * Exercises a settings object of its own: defaults first, then values it takes, then values it
 * must refuse without losing the ones taken before. It ends with a reset to the default rate and a
 * check that the shared instance is one object.
 */
#include <Talvex/Audio/QVAudioHardwareSettings.h>

#include <gtest/gtest.h>

#include <limits>

TEST(QVAudioHardwareSettings, DefaultsAndRefusedValues)
{
    QVAudioHardwareSettings settings;
    EXPECT_EQ(settings.getNumChannels(), 2u);
    EXPECT_EQ(settings.getBytesPerSample(), 4u);
    EXPECT_EQ(settings.getSampleRate(), 44100.0);

    settings.setNumChannels(6);
    settings.setBytesPerSample(2);
    EXPECT_TRUE(settings.setSampleRate(48000));
    settings.setNumChannels(0);
    settings.setBytesPerSample(0);
    // NaN compares false with everything, so a bare test for rate <= 0 would let it through, and
    // infinity passes that test too.
    for (const double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(settings.setSampleRate(bad)) << bad;
    EXPECT_EQ(settings.getNumChannels(), 6u);
    EXPECT_EQ(settings.getBytesPerSample(), 2u);
    EXPECT_EQ(settings.getSampleRate(), 48000.0);
    settings.reset();
    EXPECT_EQ(settings.getSampleRate(), 44100.0);
    EXPECT_EQ(&QVAudioHardwareSettings::getInstance(), &QVAudioHardwareSettings::getInstance());
}
