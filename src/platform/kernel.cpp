/*
 * Reads the kernel's release numbers and machine name from uname.
 */
#include "platform/kernel.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

KernelRelease RunningKernelRelease() {
  utsname names{};
  KernelRelease release;
  if (uname(&names) == 0)
    std::sscanf(names.release, "%d.%d.%d", &release.major, &release.minor, &release.patch);
  return release;
}

std::string KernelMachine() {
  utsname names{};
  return uname(&names) == 0 ? names.machine : "";
}

bool IsKernel64Bit() {
  std::string machine = KernelMachine();
  // Only these machine names count as 64-bit; any other, including "" on failure, gives false.
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
         machine == "s390x" || machine == "riscv64";
}

}  // namespace platform
