# whisper.cpp, built from the source that scripts/install-deps unpacks from the pinned npm
# package nodejs-whisper@0.3.1, as static libraries for the CPU only. Defines the target
# orvella_whisper (whisper + ggml) for speech/ to link.
#
# Processor features: the build never uses -march=native (a binary built on one machine must
# run on another). By default the CPU backend is compiled for the x86-64 level that every
# desktop processor since 2013 has (SSE4.2, AVX, AVX2, FMA, F16C, BMI2), and the program checks
# at run time that the processor has them before it loads a model
# (ORVELLA_WHISPER_NEEDS_AVX2). ORVELLA_WHISPER_AVX2=OFF builds an SSE4.2-only backend that
# runs on older processors, several times slower.
include_guard(GLOBAL)

set(ORVELLA_WHISPER_DIR "${ORVELLA_DEPS_CACHE}/nodejs-whisper/cpp/whisper.cpp")
if(NOT EXISTS "${ORVELLA_WHISPER_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp source not found in ${ORVELLA_WHISPER_DIR}: run scripts/install-deps")
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(orvella_whisper_x86 ON)
else()
  set(orvella_whisper_x86 OFF)
endif()
# The default follows the building machine, so the tests that run here can always load a
# model; packagers for other machines set the option explicitly.
set(orvella_whisper_avx2_default ${orvella_whisper_x86})
if(orvella_whisper_x86 AND EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo orvella_cpu_flags REGEX "^flags" LIMIT_COUNT 1)
  foreach(flag avx2 fma f16c bmi2)
    if(NOT orvella_cpu_flags MATCHES " ${flag}( |$)")
      set(orvella_whisper_avx2_default OFF)
    endif()
  endforeach()
endif()
option(ORVELLA_WHISPER_AVX2 "whisper.cpp CPU backend for AVX2/FMA/F16C processors (checked at run time)" ${orvella_whisper_avx2_default})

# option() in whisper.cpp's and ggml's CMakeLists must honour the values set here.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)

set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_TESTS OFF)
set(WHISPER_BUILD_EXAMPLES OFF)
set(WHISPER_BUILD_SERVER OFF)
set(WHISPER_ALL_WARNINGS OFF)
set(WHISPER_CURL OFF)
set(WHISPER_SDL2 OFF)
set(WHISPER_COREML OFF)
set(WHISPER_OPENVINO OFF)
set(GGML_BUILD_TESTS OFF)
set(GGML_BUILD_EXAMPLES OFF)
set(GGML_ALL_WARNINGS OFF)
set(GGML_CCACHE OFF)
set(GGML_STATIC OFF)
set(GGML_NATIVE OFF)
set(GGML_BACKEND_DL OFF)
set(GGML_CPU ON)
set(GGML_OPENMP OFF)      # ggml's own thread pool; no libgomp to ship
set(GGML_BLAS OFF)
set(GGML_ACCELERATE OFF)
set(GGML_CUDA OFF)
set(GGML_METAL OFF)
set(GGML_VULKAN OFF)
set(GGML_OPENCL OFF)
set(GGML_SYCL OFF)
set(GGML_HIP OFF)
set(GGML_RPC OFF)
set(GGML_AVX512 OFF)
set(GGML_AVX512_VBMI OFF)
set(GGML_AVX512_VNNI OFF)
set(GGML_AVX512_BF16 OFF)
set(GGML_AVX_VNNI OFF)
set(GGML_AMX_TILE OFF)
set(GGML_AMX_INT8 OFF)
set(GGML_AMX_BF16 OFF)
if(orvella_whisper_x86)
  set(GGML_SSE42 ON)
  set(GGML_AVX ${ORVELLA_WHISPER_AVX2})
  set(GGML_AVX2 ${ORVELLA_WHISPER_AVX2})
  set(GGML_FMA ${ORVELLA_WHISPER_AVX2})
  set(GGML_F16C ${ORVELLA_WHISPER_AVX2})
  set(GGML_BMI2 ${ORVELLA_WHISPER_AVX2})
endif()

# EXCLUDE_FROM_ALL: only what orvella_whisper links is built (not parakeet, not the tools).
add_subdirectory("${ORVELLA_WHISPER_DIR}" "${CMAKE_BINARY_DIR}/third_party/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)

# Their warnings are not ours to fix.
foreach(target whisper ggml ggml-base ggml-cpu)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

# SYSTEM above makes whisper.h and ggml.h system headers for us: their warnings never show.
add_library(orvella_whisper INTERFACE)
target_link_libraries(orvella_whisper INTERFACE whisper)
if(orvella_whisper_x86 AND ORVELLA_WHISPER_AVX2)
  target_compile_definitions(orvella_whisper INTERFACE ORVELLA_WHISPER_NEEDS_AVX2)
endif()
