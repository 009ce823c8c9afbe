// OSTREL_VECTOR_CLONES: a loop that carries the arithmetic of a whole image is compiled once more for
// AVX2 and for AVX-512, and the version for the processor is chosen when the program is loaded
// (function multi-versioning): the default x86-64 build has 16-byte vectors only. The build forbids
// contraction into fused multiply-adds and the versions enable no FMA of their own, so every lane runs
// the scalar operations in the scalar order and all versions give the same bits. Not under
// ThreadSanitizer: the loader picks the version before its runtime is up, and the program crashes at
// start.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define OSTREL_NO_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_NO_VECTOR_CLONES
#endif
#endif
#if defined(__x86_64__) && defined(__has_attribute) && !defined(OSTREL_NO_VECTOR_CLONES)
#if __has_attribute(target_clones)
#define OSTREL_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
#ifndef OSTREL_VECTOR_CLONES
#define OSTREL_VECTOR_CLONES
#endif
