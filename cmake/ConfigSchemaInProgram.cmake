# Whether a built program carries the controller configuration schema:
# config.pb.o with its serialised descriptor ("config.proto", package "Zcf")
# and the static object whose construction registers that descriptor before
# main runs. A program that links the schema's code from a static library,
# where nothing refers to it, loses both.
#
# Included from the schema's folder, it registers the test
# "config_schema_in_program" on the program qm4420 (the generator expression
# names the program's file at generate time, although the program is defined
# after the schema). Two more tests check the check itself: a binary with the
# schema passes and one without it fails.
#
# Run as a script, it checks one binary:
#   cmake -DPROGRAM=<file> -DNM=<nm> -P ConfigSchemaInProgram.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT EXISTS "${PROGRAM}")
        message(FATAL_ERROR "${PROGRAM} does not exist")
    endif()
    # The start of the serialised file descriptor: field 1 (name) with the
    # 12 bytes "config.proto", then field 2 (package) with "Zcf".
    string(HEX "config.proto" name_hex)
    string(HEX "Zcf" package_hex)
    set(descriptor_head "0a0c${name_hex}1203${package_hex}")
    file(READ "${PROGRAM}" content HEX)
    string(FIND "${content}" "${descriptor_head}" at)
    # Hex digits pair up only at even offsets.
    math(EXPR odd "${at} % 2")
    if(at EQUAL -1 OR odd)
        message(FATAL_ERROR "${PROGRAM} does not carry the schema: no descriptor of config.proto in it")
    endif()
    execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
    if(NOT nm_result EQUAL 0)
        message(FATAL_ERROR "${NM} could not list the symbols of ${PROGRAM}")
    endif()
    if(symbols STREQUAL "")
        message(FATAL_ERROR "${PROGRAM} has no symbol table to check")
    endif()
    if(NOT symbols MATCHES "[ \n]dynamic_init_dummy_config_2eproto\n")
        message(FATAL_ERROR "${PROGRAM} does not carry the schema's registration at start-up")
    endif()
    message(STATUS "${PROGRAM} carries config.proto and registers it at start-up")
    return()
endif()

# Adds a test that runs the check on `program`.
function(qm_add_config_schema_check name program)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} -DNM=${CMAKE_NM} -P
                                  ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
endfunction()

if(QM_BUILD_TESTS)
    qm_add_config_schema_check(config_schema_in_program $<TARGET_FILE:qm4420>)
    # The check finds the schema in a binary linked with it, and not in one
    # without it (CMake itself).
    qm_add_config_schema_check(config_schema_check_finds_schema $<TARGET_FILE:proto_tests>)
    qm_add_config_schema_check(config_schema_check_finds_no_schema ${CMAKE_COMMAND})
    # CMake wraps the error text, so any white space may part its words.
    set_tests_properties(config_schema_check_finds_no_schema
                         PROPERTIES PASS_REGULAR_EXPRESSION "no[ \n]+descriptor[ \n]+of[ \n]+config.proto")
endif()
