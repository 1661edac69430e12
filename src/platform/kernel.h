#pragma once
// The running kernel: its release numbers and its machine architecture. Safe from any thread.
#include <string>

namespace platform {

struct KernelRelease {
  int major = 0, minor = 0, patch = 0;
};

// "6.1.0-18-amd64" → 6, 1, 0; zeros when the release cannot be read.
KernelRelease RunningKernelRelease();

// The machine word of the kernel ("x86_64", "aarch64", ...); "" when it cannot be read.
std::string KernelMachine();

// Whether the kernel runs a 64-bit architecture (whatever this program was built for).
bool IsKernel64Bit();

}  // namespace platform
