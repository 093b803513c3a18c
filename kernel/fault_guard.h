// Running kernel code under a guard against memory faults (SIGSEGV, SIGBUS).
#pragma once

namespace vlk {

// Calls fn(arg); answers false when a memory fault interrupted it (the
// function is then abandoned by a native jump: it must hold no C++ object
// with a destructor). Guards nest.
bool run_guarded(void (*fn)(void *), void *arg);

}  // namespace vlk
