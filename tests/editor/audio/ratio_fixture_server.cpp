// A component server for the edit-state tests: one effect that reports a length ratio of
// 2.0 (method 128) and gives every input frame out twice through method 143 (refusing the
// in-place method 142, as resizing effects do), with no settings of its own.

#include <cstring>

#include "include/quen_processing.h"

namespace {

constexpr CcClassKey kRatioKey{{0x52A71002u, 0x11E0B7A4u, 0x8C3D5E21u, 0x7F6A9B40u}};

struct RatioEffect {
    int32_t sectionLength = -1;
    int32_t channels = 1;
};

bool sameKey(const CcClassKey& a, const CcClassKey& b)
{
    return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

int32_t call(CcComponentRef* ref, int32_t method, void* data, int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    auto* effect = static_cast<RatioEffect*>(ref->object);
    switch (method) {
    case QP_LENGTH_RATIO: {
        if (!data || size != sizeof(double))
            return CC_WRONG_SIZE;
        const double ratio = 2.0;
        std::memcpy(data, &ratio, sizeof ratio);
        return CC_OK;
    }
    case QP_CLASS_KEY:
        if (!data || size != sizeof(CcClassKey))
            return CC_WRONG_SIZE;
        std::memcpy(data, &kRatioKey, sizeof kRatioKey);
        return CC_OK;
    case QP_SET_FORMAT: {
        if (!data || size != sizeof(QpFormat))
            return CC_WRONG_SIZE;
        QpFormat format;
        std::memcpy(&format, data, sizeof format);
        effect->channels = format.channels;
        return CC_OK;
    }
    case QP_SET_SECTION_LENGTH:
        if (!data || size != sizeof(int32_t))
            return CC_WRONG_SIZE;
        std::memcpy(&effect->sectionLength, data, sizeof effect->sectionLength);
        return CC_OK;
    case QP_RESET:
        return CC_OK;
    case QP_SAVE_STATE:
    case QP_LOAD_STATE:
        return data && size == sizeof(CcComponentRef) ? CC_OK : CC_WRONG_SIZE;
    case QP_PROCESS: {
        if (!data || size != sizeof(QpProcessData))
            return CC_WRONG_SIZE;
        return QP_BAD_DATA; // the output is longer than the block: method 143
    }
    case QP_PROCESS_RESIZED: {
        if (!data || size != sizeof(QpResizedData))
            return CC_WRONG_SIZE;
        QpResizedData block;
        std::memcpy(&block, data, sizeof block);
        if (effect->sectionLength < 0 || block.frames < 0 || block.position < 0
            || static_cast<int64_t>(block.position) + block.frames > effect->sectionLength
            || block.outputSize < 2 * block.frames + QP_RESIZED_SLACK)
            return QP_BAD_DATA;
        const auto width = static_cast<size_t>(effect->channels);
        for (int32_t f = 0; f < 2 * block.frames; ++f)
            std::memcpy(block.output + f * width, block.input + (f / 2) * width, width * sizeof(float));
        block.outputFrames = 2 * block.frames;
        std::memcpy(data, &block, sizeof block);
        return CC_OK;
    }
    default:
        return CC_UNKNOWN_METHOD;
    }
}

void destroy(CcComponentRef* ref)
{
    if (ref && ref->object) {
        delete static_cast<RatioEffect*>(ref->object);
        ref->object = nullptr;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t ccGetMatchCount(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    return sameKey(CcClassKey{{k0, k1, k2, k3}}, kRatioKey) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ccCreateInterfaces(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, int32_t index, CcComponentRef* out)
{
    if (!out || index != 0 || !sameKey(CcClassKey{{k0, k1, k2, k3}}, kRatioKey))
        return 0;
    *out = CcComponentRef{new RatioEffect, kRatioKey, &call, &destroy};
    return 1;
}
