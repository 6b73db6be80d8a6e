# Builds the fuzz targets once, as part of the build, when clang with libFuzzer is here, and
# registers the run of each as a test of its name. Without clang the tests are skipped with the
# reason.
include(ExternalProject)

set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_build)
set(fuzz_targets fuzz_cipher fuzz_textreader fuzz_journal fuzz_inplacebackup fuzz_singleinstance)
list(TRANSFORM fuzz_targets PREPEND ${fuzz_dir}/ OUTPUT_VARIABLE fuzz_binaries)
set(fuzz_unavailable "")

find_program(QUILLET_FUZZ_CXX NAMES clang++ clang++-14)
if(NOT QUILLET_FUZZ_CXX)
    set(fuzz_unavailable "clang++ is not installed, so the fuzz target cannot be built")
else()
    # clang alone is not enough: libFuzzer and the sanitizer run-times come in packages of
    # their own.
    set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe)
    file(WRITE ${probe_dir}/probe.cpp
         "#include <cstddef>\n#include <cstdint>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
        COMMAND ${QUILLET_FUZZ_CXX} -fsanitize=fuzzer,address,undefined probe.cpp -o probe
        WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_result
        OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
    if(NOT probe_result EQUAL 0)
        string(REGEX MATCH "[^\n]+" probe_error "${probe_output}") # the first complaint
        set(fuzz_unavailable
            "${QUILLET_FUZZ_CXX} cannot link a libFuzzer target (${probe_error})")
    endif()
endif()

if(fuzz_unavailable)
    message(STATUS "Fuzz targets not built: ${fuzz_unavailable}")
else()
    ExternalProject_Add(fuzz_build
        SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
        BINARY_DIR ${fuzz_dir}
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QUILLET_FUZZ_CXX} -DQUILLET_SRC=${PROJECT_SOURCE_DIR}/src
        BUILD_ALWAYS ON # the sub-build tracks its own sources; with nothing changed it is a no-op
        BUILD_BYPRODUCTS ${fuzz_binaries}
        INSTALL_COMMAND "")
endif()

# A few seconds each; they run side by side under ctest -j. Each starts from its checked-in
# seeds (valid inputs, and inputs that once found a fault) and keeps what it finds in the build.
foreach(target ${fuzz_targets})
    add_test(NAME ${target}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_fuzz.sh ${fuzz_dir}/${target}
                     ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/${target} 10 "${fuzz_unavailable}"
                     ${CMAKE_CURRENT_LIST_DIR}/seeds/${target})
    set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
