# The sanitizer options of the test run (sourced by scripts/test): every report fatal, leak
# detection and the use of a returned function's stack on, the third-party leaks of lsan.supp and
# the third-party reports of ubsan.supp suppressed.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=suppressions=$here/ubsan.supp:print_stacktrace=1:halt_on_error=1
