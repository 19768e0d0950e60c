# Cross toolchain for the firmware image: clang emitting COFF for x86-64 and
# lld-link producing a PE32+ EFI application.
#
# The target triple is added by the project's own compile options, not here:
# when CMake itself sees the Windows triple it takes the compiler for MSVC
# and drops the GNU-style flags.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(VEXA_EFI_CC NAMES clang clang-14 REQUIRED)
find_program(VEXA_EFI_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(VEXA_EFI_LINKER NAMES lld-link lld-link-14 REQUIRED)
set(CMAKE_C_COMPILER ${VEXA_EFI_CC})
set(CMAKE_CXX_COMPILER ${VEXA_EFI_CXX})
set(CMAKE_LINKER ${VEXA_EFI_LINKER})

# Nothing can be linked before our own runtime exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(CMAKE_EXECUTABLE_SUFFIX_C .efi)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .efi)
foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_LINKER> /nologo /subsystem:efi_application /entry:efi_main /nodefaultlib /machine:x64 <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
endforeach()
