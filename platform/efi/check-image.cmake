# Runs after Vexa.efi is linked: refuses objects with global constructors
# and prints the size of the image.
#
# Product code keeps no global objects with constructors or destructors.
# Nothing here would run them (they sit in .CRT$XCU sections that only a
# hosted C++ runtime walks), so the firmware build would silently differ from
# the host build; stop the build instead.
file(GLOB_RECURSE objects "${OBJECTS_DIR}/*.obj")
set(offenders "")
foreach(object ${objects})
  file(STRINGS "${object}" marks REGEX "\\.CRT\\$XCU")
  if(marks)
    list(APPEND offenders "${object}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Global objects with constructors or destructors (not allowed in product code):\n  ${text}")
endif()

file(SIZE "${IMAGE}" size)
math(EXPR kib "(${size} + 1023) / 1024")
get_filename_component(name "${IMAGE}" NAME)
message(STATUS "${name}: ${size} bytes (${kib} KiB)")
