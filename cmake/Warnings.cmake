# One warning set for every target of the project.
function(vqtcli_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-align -Wundef
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
  if(VQTCLI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
