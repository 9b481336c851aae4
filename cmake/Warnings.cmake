# One warning set for every target of the project.
function(vqtcli_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-align -Wundef
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    # GoogleTest's typed-suite macros leave their optional last argument out, which C++20
    # allows and clang's -Wpedantic still reports.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-gnu-zero-variadic-macro-arguments>)
  if(VQTCLI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
