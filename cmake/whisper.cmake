# whisper.cpp (with ggml) built from source as static libraries; our code links
# the `whisper` target. The source lives in a cache outside the clone, put there
# by scripts/setup.sh.
set(_quendrava_default_cache "$ENV{QUENDRAVA_CACHE}")
if(NOT _quendrava_default_cache)
  set(_quendrava_default_cache "$ENV{HOME}/.cache/quendrava")
endif()
set(QUENDRAVA_WHISPER_SOURCE_DIR "${_quendrava_default_cache}/whisper.cpp-1.9.1"
  CACHE PATH "whisper.cpp 1.9.1 source tree")

if(NOT EXISTS "${QUENDRAVA_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR
    "whisper.cpp source not found in '${QUENDRAVA_WHISPER_SOURCE_DIR}'.\n"
    "Run scripts/setup.sh (or `make run` / `make test`) to fetch it, or pass "
    "-DQUENDRAVA_WHISPER_SOURCE_DIR=<folder> pointing at a whisper.cpp 1.9.1 tree.")
endif()

# A function scope keeps these settings to the whisper.cpp subtree.
function(_quendrava_add_whisper src)
  # whisper.cpp declares cmake 3.5, where option() would ignore the values below.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(WHISPER_BUILD_EXAMPLES OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_CURL OFF)
  set(WHISPER_SDL2 OFF)
  set(GGML_NATIVE ON)
  set(GGML_BLAS OFF)
  set(GGML_CUDA OFF)
  set(GGML_VULKAN OFF)
  set(GGML_METAL OFF)
  set(GGML_OPENCL OFF)
  # The Makefile chooses the compiler launcher; ggml would otherwise set ccache globally.
  set(GGML_CCACHE OFF)
  # The same optimisation as whisper.cpp's own release build, so comparisons with its tool are fair.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O3 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O3 -DNDEBUG")
  # SYSTEM: its headers are included as system headers, so our warnings stay on our code.
  add_subdirectory(${src} whisper.cpp EXCLUDE_FROM_ALL SYSTEM)

  # whisper.cpp's command-line tool, built only on request (`cmake --build build
  # --target whisper-cli`): its examples folder is added outside `all`, so none of
  # its programs lengthen the default build.
  list(APPEND CMAKE_MODULE_PATH ${src}/cmake)
  add_subdirectory(${src}/examples whisper.cpp/examples EXCLUDE_FROM_ALL)
endfunction()

_quendrava_add_whisper(${QUENDRAVA_WHISPER_SOURCE_DIR})
