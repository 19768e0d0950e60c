# Included by the top-level CMakeLists.txt: builds Vexa.efi (and the runtime
# smoke image and the adapter test driver) as a second CMake project with the UEFI toolchain, and
# registers the boot test in QEMU when QEMU, OVMF and mtools are installed.
find_program(VEXA_EFI_CLANG NAMES clang clang-14)
find_program(VEXA_EFI_LLD_LINK NAMES lld-link lld-link-14)
if(NOT VEXA_EFI_CLANG OR NOT VEXA_EFI_LLD_LINK)
  message(WARNING "Vexa.efi is not built: clang and lld-link are missing (scripts/install-uefi-deps installs them)")
  return()
endif()

include(ExternalProject)
set(VEXA_EFI_BINARY_DIR ${CMAKE_BINARY_DIR}/efi)
set(VEXA_EFI_JOBS "" CACHE STRING "Parallel jobs of the Vexa.efi build (empty: the build tool's default)")
set(VEXA_EFI_BUILD_COMMAND ${CMAKE_COMMAND} --build ${VEXA_EFI_BINARY_DIR})
if(VEXA_EFI_JOBS)
  list(APPEND VEXA_EFI_BUILD_COMMAND -j ${VEXA_EFI_JOBS})
endif()

ExternalProject_Add(vexa_efi
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/platform/efi
  BINARY_DIR ${VEXA_EFI_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/platform/efi/toolchain.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DVEXA_WERROR=${VEXA_WERROR}
  BUILD_COMMAND ${VEXA_EFI_BUILD_COMMAND}
  # The inner build knows which product sources changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VEXA_EFI_BINARY_DIR}/Vexa.efi ${VEXA_EFI_BINARY_DIR}/RtSmoke.efi
    ${VEXA_EFI_BINARY_DIR}/zyltest.efi)

if(NOT VEXA_TESTS)
  return()
endif()

find_program(VEXA_QEMU qemu-system-x86_64)
find_program(VEXA_MCOPY mcopy)
find_program(VEXA_PYTHON3 python3)
find_file(VEXA_OVMF_CODE OVMF_CODE_4M.fd PATHS /usr/share/OVMF /usr/share/ovmf NO_DEFAULT_PATH)
find_file(VEXA_OVMF_VARS OVMF_VARS_4M.fd PATHS /usr/share/OVMF /usr/share/ovmf NO_DEFAULT_PATH)
if(VEXA_QEMU AND VEXA_MCOPY AND VEXA_PYTHON3 AND VEXA_OVMF_CODE AND VEXA_OVMF_VARS)
  add_test(NAME uefi_boot
    COMMAND ${VEXA_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/uefi/run.py
      --image ${VEXA_EFI_BINARY_DIR}/Vexa.efi
      --smoke ${VEXA_EFI_BINARY_DIR}/RtSmoke.efi
      --map ${VEXA_EFI_BINARY_DIR}/Vexa.map
      --zyltest ${VEXA_EFI_BINARY_DIR}/zyltest.efi
      --cases ${CMAKE_SOURCE_DIR}/tests/e2e/cases/common.txt
      --ovmf-code ${VEXA_OVMF_CODE}
      --ovmf-vars ${VEXA_OVMF_VARS})
  set_tests_properties(uefi_boot PROPERTIES LABELS uefi TIMEOUT 300)
else()
  message(STATUS "The boot test of Vexa.efi is not registered: QEMU, OVMF or mtools are missing "
                 "(scripts/install-uefi-deps installs them)")
endif()
