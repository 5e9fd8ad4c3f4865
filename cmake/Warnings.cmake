# Warnings as errors on every toolchain we build with.
function(rv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wno-missing-field-initializers)
  # GCC 12 reports overlapping copies inside std::string concatenation that cannot
  # happen (GCC bug 105329); later compilers do not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # The fuzz build (clang) hunts crashes; GCC and MinGW-w64 keep the warnings in check.
  if(RV_FUZZ)
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()
