// Coverage that a fuzz target's child process hands back to the parent, for targets that run each
// input in a child of their own: the child's coverage counters are copied into memory shared with the
// parent, and from there into the parent's, where libFuzzer reads them after the input. Without
// libFuzzer there are no counters, and the calls do nothing.
#pragma once

// Leaves a function out of the coverage that guides libFuzzer.
#if defined(__clang__)
#define OSTREL_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define OSTREL_NO_COVERAGE
#endif

namespace ostrel::fuzz {

/// Once, before the first child: the memory every child shares with the parent.
void shareCoverageWithChildren();

/// In the child, at its end: its counters into the shared memory.
void handCoverageToParent();

/// In the parent, once the child ended well: the child's counters as its own.
void takeCoverageFromChild();

}  // namespace ostrel::fuzz
