# Project code is held to -Wall -Wextra; third-party headers come in as
# system includes so their warnings never fail our build.
function(zendrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZENDREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
