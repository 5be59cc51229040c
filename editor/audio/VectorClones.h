#pragma once
// QUEN_VECTOR_CLONES before a function with a hot loop builds it for the baseline
// instruction set and again for AVX2 (x86-64-v3); the loader picks the one the processor
// runs. The pick is made by a resolver that runs while the program is being loaded, before
// a sanitizer's runtime is ready, so sanitized builds keep the baseline alone.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define QUEN_NO_VECTOR_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUEN_NO_VECTOR_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUEN_NO_VECTOR_CLONES)
#define QUEN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUEN_VECTOR_CLONES
#endif
