# The Windows cross build (preset "windows"): the sysroot's own toolchain file, made by
# scripts/windows/build-deps, plus the platform-free headers it adds under extra/.
if(NOT VELORA_WIN_SYSROOT_DIR)
  if(DEFINED ENV{VELORA_WIN_SYSROOT})
    set(VELORA_WIN_SYSROOT_DIR "$ENV{VELORA_WIN_SYSROOT}")
  elseif(DEFINED ENV{VELORA_CACHE})
    set(VELORA_WIN_SYSROOT_DIR "$ENV{VELORA_CACHE}/velora-win-sysroot")
  else()
    set(VELORA_WIN_SYSROOT_DIR "$ENV{HOME}/.cache/velora-sap/velora-win-sysroot")
  endif()
endif()
if(NOT EXISTS "${VELORA_WIN_SYSROOT_DIR}/mingw.cmake")
  message(FATAL_ERROR "No Windows sysroot in ${VELORA_WIN_SYSROOT_DIR}: run scripts/windows/build-deps first.")
endif()
include("${VELORA_WIN_SYSROOT_DIR}/mingw.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH "${VELORA_WIN_SYSROOT_DIR}/extra")
list(APPEND CMAKE_PREFIX_PATH "${VELORA_WIN_SYSROOT_DIR}/extra")
# Passed on to the try_compile projects CMake runs while configuring.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELORA_WIN_SYSROOT_DIR)
