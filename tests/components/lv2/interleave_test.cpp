// Interleaved blocks taken apart into one buffer per channel and put back together: the
// one- and two-channel paths (four frames at a time, then the rest one by one) and the path
// of any other count, for block lengths around the four-frame steps.

#include <gtest/gtest.h>

#include <vector>

#include "components/lv2/src/Interleave.h"

namespace quen::test {
namespace {

// A value no other (frame, channel) has, so that a sample in the wrong place shows.
float tag(std::size_t frame, std::size_t channel) { return static_cast<float>(frame * 100 + channel) + 0.5f; }

TEST(Lv2Interleave, EverySampleGoesToItsChannelAndComesBackToItsPlace)
{
    for (const std::size_t channels : {1u, 2u, 3u, 6u}) {
        for (const std::size_t frames : {0u, 1u, 3u, 4u, 5u, 8u, 4099u}) {
            std::vector<float> block(frames * channels);
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < channels; ++c)
                    block[f * channels + c] = tag(f, c);
            // One guard sample past each buffer: nothing is written beyond frames.
            std::vector<std::vector<float>> planes(channels, std::vector<float>(frames + 1, -1.0f));
            std::vector<float*> to;
            for (auto& plane : planes)
                to.push_back(plane.data());
            lv2::deinterleave(block.data(), channels, to.data(), frames);
            for (std::size_t c = 0; c < channels; ++c) {
                for (std::size_t f = 0; f < frames; ++f)
                    ASSERT_EQ(planes[c][f], tag(f, c)) << channels << " channels, " << frames << " frames";
                EXPECT_EQ(planes[c][frames], -1.0f) << channels << " channels, " << frames << " frames";
            }
            std::vector<float> back(frames * channels + 1, -1.0f);
            std::vector<const float*> from(to.begin(), to.end());
            lv2::interleave(from.data(), channels, back.data(), frames);
            EXPECT_EQ(std::vector<float>(back.begin(), back.end() - 1), block)
                << channels << " channels, " << frames << " frames";
            EXPECT_EQ(back.back(), -1.0f) << channels << " channels, " << frames << " frames";
        }
    }
}

} // namespace
} // namespace quen::test
