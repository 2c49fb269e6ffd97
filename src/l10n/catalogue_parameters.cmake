# What the generators of the C++ and QML text accessors read alike from a catalogue text:
# its parameter names, and which of them are numbers.
set(integer_parameters n index total code port h m s ms)

function(parameters_of text out)
  string(REGEX MATCHALL "{[A-Za-z_][A-Za-z0-9_]*}" marks "${text}")
  string(REGEX REPLACE "[{}]" "" names "${marks}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()
