# Every target of ours gets the same warnings; CI turns them into errors.
function(quillox_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUILLOX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
