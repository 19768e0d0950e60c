# Prints the size of the built image.
file(SIZE "${IMAGE}" size)
math(EXPR kib "(${size} + 1023) / 1024")
get_filename_component(name "${IMAGE}" NAME)
message(STATUS "${name}: ${size} bytes (${kib} KiB)")
