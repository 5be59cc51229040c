// Normalize: the peak it measures through the host object before processing, linked or per
// channel, and the measured peak carried by its state to a copy that has no host.

#include <cmath>

#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

// A host object offering a selection of stereo samples.
struct FakeHost {
    std::vector<float> samples; // interleaved stereo
    std::int32_t start = 100;
    int reads = 0;

    std::int32_t frames() const { return static_cast<std::int32_t>(samples.size() / 2); }
    CcComponentRef ref()
    {
        return CcComponentRef{this, QP_VIEW_HOST_KEY_INIT, &FakeHost::dispatch, nullptr};
    }
    static std::int32_t dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t)
    {
        auto* self = static_cast<FakeHost*>(ref->object);
        switch (method) {
        case QP_HOST_FORMAT:
            *static_cast<QpFormat*>(data) = QpFormat{44100, 2, 16};
            return CC_OK;
        case QP_HOST_SELECTION:
            *static_cast<QpHostSelection*>(data) = QpHostSelection{self->start, self->frames()};
            return CC_OK;
        case QP_HOST_READ: {
            auto* read = static_cast<QpHostRead*>(data);
            const std::int32_t n = std::min(read->frames, self->frames() - read->position);
            std::copy_n(self->samples.begin() + 2 * read->position, 2 * n, read->samples);
            read->done = n;
            ++self->reads;
            return CC_OK;
        }
        default:
            return CC_UNKNOWN_METHOD;
        }
    }
};

float peakDb(const std::vector<float>& samples, int channel)
{
    float peak = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += 2)
        peak = std::max(peak, std::fabs(samples[i]));
    return 20.0f * std::log10(peak);
}

class NormalizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.loaded());
        // Left peaks at -12 dBFS, right at -18 dBFS; 200000 frames read in several blocks.
        const float left = std::pow(10.0f, -12.0f / 20.0f);
        const float right = std::pow(10.0f, -18.0f / 20.0f);
        for (int f = 0; f < 200000; ++f) {
            const float s = std::sin(0.001f * static_cast<float>(f));
            host.samples.insert(host.samples.end(), {left * s, right * s});
        }
    }
    std::vector<float> run(EffectRef& effect)
    {
        std::vector<float> samples = host.samples;
        EXPECT_EQ(effect.process(samples, 2, 4096), CC_OK);
        return samples;
    }

    EffectsLibrary library;
    FakeHost host;
};

TEST_F(NormalizeTest, BringsThePeakToTheLevelLinkedOrPerChannel)
{
    const struct {
        int preset;
        float left, right;
    } cases[] = {{0, -1.0f, -7.0f}, {3, -1.0f, -1.0f}, {1, 0.0f, -6.0f}};
    for (const auto& c : cases) {
        EffectRef effect(library, kProcessingKey, effectIndex("Normalize"));
        ASSERT_EQ(effect.setFormat(44100, 2), CC_OK);
        ASSERT_EQ(effect.selectPreset(c.preset), CC_OK);
        CcComponentRef ref = host.ref();
        ASSERT_EQ(effect.call(QP_ATTACH_HOST, ref), CC_OK);
        ASSERT_EQ(effect.setSection(host.frames()), CC_OK);
        const std::vector<float> out = run(effect);
        EXPECT_NEAR(peakDb(out, 0), c.left, 0.01f) << "preset " << c.preset;
        EXPECT_NEAR(peakDb(out, 1), c.right, 0.01f) << "preset " << c.preset;
    }
}

TEST_F(NormalizeTest, MeasuresOnceAndTheStateCarriesThePeak)
{
    EffectRef effect(library, kProcessingKey, effectIndex("Normalize"));
    ASSERT_EQ(effect.setFormat(44100, 2), CC_OK);
    CcComponentRef ref = host.ref();
    ASSERT_EQ(effect.call(QP_ATTACH_HOST, ref), CC_OK);
    ASSERT_EQ(effect.setSection(host.frames()), CC_OK);
    const int reads = host.reads;
    EXPECT_GT(reads, 1);
    ASSERT_EQ(effect.setSection(host.frames()), CC_OK);
    EXPECT_EQ(host.reads, reads); // the same selection of the same host is not read again

    MemoryStream stream;
    CcComponentRef out = stream.ref();
    ASSERT_EQ(effect.call(QP_SAVE_STATE, out), CC_OK);
    // A copy without a host, as playback makes one.
    EffectRef copy(library, kProcessingKey, effectIndex("Normalize"));
    ASSERT_EQ(copy.setFormat(44100, 2), CC_OK);
    stream.rewind();
    CcComponentRef in = stream.ref();
    ASSERT_EQ(copy.call(QP_LOAD_STATE, in), CC_OK);
    ASSERT_EQ(copy.setSection(host.frames()), CC_OK);
    EXPECT_NEAR(peakDb(run(copy), 0), -1.0f, 0.01f);

    // Damaged peaks are refused: the copy is back at its defaults and passes sound unchanged.
    stream.bytes()[stream.bytes().size() - 6] ^= 0x40;
    stream.rewind();
    EXPECT_EQ(copy.call(QP_LOAD_STATE, in), QP_BAD_DATA);
    EXPECT_NEAR(peakDb(run(copy), 0), -12.0f, 0.01f);
}

} // namespace
} // namespace quen::effects::test
