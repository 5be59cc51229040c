#include "components/lv2/src/Interleave.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quen::lv2 {

void deinterleave(const float* in, std::size_t channels, float* const* planes, std::size_t frames)
{
    if (channels == 1) {
        std::memcpy(planes[0], in, frames * sizeof(float));
        return;
    }
    if (channels == 2) {
        float* left = planes[0];
        float* right = planes[1];
        std::size_t f = 0;
#if defined(__SSE2__)
        for (; f + 4 <= frames; f += 4) {
            const __m128 a = _mm_loadu_ps(in + 2 * f);     // l0 r0 l1 r1
            const __m128 b = _mm_loadu_ps(in + 2 * f + 4); // l2 r2 l3 r3
            _mm_storeu_ps(left + f, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + f, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
#endif
        for (; f < frames; ++f) {
            left[f] = in[2 * f];
            right[f] = in[2 * f + 1];
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        float* plane = planes[c];
        for (std::size_t f = 0; f < frames; ++f)
            plane[f] = in[f * channels + c];
    }
}

void interleave(const float* const* planes, std::size_t channels, float* out, std::size_t frames)
{
    if (channels == 1) {
        std::memcpy(out, planes[0], frames * sizeof(float));
        return;
    }
    if (channels == 2) {
        const float* left = planes[0];
        const float* right = planes[1];
        std::size_t f = 0;
#if defined(__SSE2__)
        for (; f + 4 <= frames; f += 4) {
            const __m128 l = _mm_loadu_ps(left + f);
            const __m128 r = _mm_loadu_ps(right + f);
            _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(l, r));     // l0 r0 l1 r1
            _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(l, r)); // l2 r2 l3 r3
        }
#endif
        for (; f < frames; ++f) {
            out[2 * f] = left[f];
            out[2 * f + 1] = right[f];
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const float* plane = planes[c];
        for (std::size_t f = 0; f < frames; ++f)
            out[f * channels + c] = plane[f];
    }
}

} // namespace quen::lv2
