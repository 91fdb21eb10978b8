# Every target of ours gets the same warnings; the werror preset (CMAKE_COMPILE_WARNING_AS_ERROR)
# turns them into errors.
function(quillox_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
