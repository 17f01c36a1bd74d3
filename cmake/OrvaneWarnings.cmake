# Warnings and Qt's strict settings for our own targets only; third-party
# code keeps its own habits. The strict settings keep every text conversion
# spelled out (no silent Latin-1/UTF-8 guesses) and keep Qt's keywords from
# clashing with other libraries' identifiers.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING)
endfunction()
