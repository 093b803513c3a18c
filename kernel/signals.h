// Signals held back while the allocator or the collector changes its
// structures: the critical steps and what their end acts on.
#pragma once

#include <atomic>
#include <csignal>

#include "vlk/signals.h"

namespace vlk {

// A critical step takes a cell off a free list and gives it its header, sweeps,
// adds a chunk or a loner, gives back memory, or collects. While one runs, the
// SIGINT and SIGPIPE handlers only count what arrived (vlk_intr_tick is
// raised at once); the end of the outermost step acts on the counts, so that
// Velk code never runs in the middle of one. A step calls no Velk code and
// pushes no frame of the dynamic stack: a throw from inside one (an exhausted
// memory abandoned, a machine error turned into a Velk error) leaves them all.
struct HeldSignals {
    volatile sig_atomic_t depth;         // critical steps begun and not ended
    volatile sig_atomic_t held;          // set with each count below, cleared when both are 0
    volatile sig_atomic_t interrupts;    // SIGINTs held back
    volatile sig_atomic_t broken_pipes;  // SIGPIPEs held back
};
extern HeldSignals held_signals __attribute__((visibility("hidden")));

// Calls the break and broken-pipe hooks for the signals held back.
void act_on_held_signals();

inline void begin_critical_step()
{
    held_signals.depth = held_signals.depth + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void end_critical_step()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    sig_atomic_t depth = held_signals.depth - 1;
    held_signals.depth = depth;
    if (__builtin_expect(depth == 0 && held_signals.held, 0)) act_on_held_signals();
}

// A jump out of the calls that with_exit_on_merro guards (the exhaustion
// dialogue's abort inside a collection) takes the guards down first: the
// fault handlers the outermost one replaced are in force again.
void leave_fault_guards();

// A throw or a machine error leaves every step at once; what they held back
// is acted on before Velk code goes on.
inline void leave_critical_steps()
{
    if (held_signals.depth == 0) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    held_signals.depth = 0;
    if (held_signals.held) act_on_held_signals();
}

}  // namespace vlk
