# Warnings for our own targets only; third-party code keeps its own habits.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()
