# Fuzz harnesses (libFuzzer), built only with -DQM_FUZZ=ON and clang.
#
# qm_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
#
# Builds the harness <name> (its sources define LLVMFuzzerTestOneInput) into
# <build>/fuzzers/<name>; the target qm_fuzzers builds every harness.
# Its seed corpus is fuzz/corpus/<name>/; a harness without seeds stops the
# configuration, as does one without sources.
function(qm_add_fuzzer name)
    if(NOT QM_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "qm_add_fuzzer(${name}): SOURCES is required")
    endif()
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    file(GLOB seeds ${corpus}/*)
    if(NOT seeds)
        message(FATAL_ERROR "qm_add_fuzzer(${name}): no seed in ${corpus}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    if(NOT TARGET qm_fuzzers)
        add_custom_target(qm_fuzzers)
    endif()
    add_dependencies(qm_fuzzers ${name})
endfunction()
