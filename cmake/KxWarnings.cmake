# Warnings and floating-point rules for every kxrt target.
# -ffp-contract=off keeps float results identical on x86-64 and Arm (no fused multiply-add);
# -ffast-math is never used for the same reason.
function(kx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # RapidJSON's iterator comparisons predate C++20's rewritten operators; clang warns at every use.
    target_compile_options(${target} PRIVATE -Wno-ambiguous-reversed-operator)
  endif()
endfunction()
