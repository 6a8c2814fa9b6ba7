# Test executables of the project (GoogleTest, registered with CTest).
#
# qm_add_test_folder(<name> DIR <folder> [SUPPORT <files...>] LIBS <targets...>)
#
# Builds one GoogleTest executable from every "*_test.cpp" in <folder> (and
# its subfolders) plus the named support sources. A folder without a test
# file, or a C++ source in it that is neither a test file nor named as
# support, stops the configuration: a test file can never be left out of the
# build by a misspelt name. Test executables carry "tests" in their file
# name, which also keeps the utility library's logger quiet in them.
include(GoogleTest)
enable_testing()

function(qm_add_test_folder name)
    if(NOT QM_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "DIR" "SUPPORT;LIBS;EXCLUDE" ${ARGN})
    if(NOT ARG_DIR)
        message(FATAL_ERROR "qm_add_test_folder(${name}): DIR is required")
    endif()
    get_filename_component(dir ${ARG_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    if(NOT tests)
        message(FATAL_ERROR "qm_add_test_folder(${name}): no *_test.cpp in ${dir}")
    endif()
    set(support)
    foreach(file IN LISTS ARG_SUPPORT ARG_EXCLUDE)
        get_filename_component(path ${file} ABSOLUTE BASE_DIR ${dir})
        if(NOT EXISTS ${path})
            message(FATAL_ERROR "qm_add_test_folder(${name}): ${path} does not exist")
        endif()
    endforeach()
    foreach(file IN LISTS ARG_SUPPORT)
        get_filename_component(path ${file} ABSOLUTE BASE_DIR ${dir})
        list(APPEND support ${path})
    endforeach()
    set(excluded)
    foreach(file IN LISTS ARG_EXCLUDE)
        get_filename_component(path ${file} ABSOLUTE BASE_DIR ${dir})
        list(APPEND excluded ${path})
    endforeach()
    # Every other C++ source below the folder must be a test or named support
    # (or belong to a target of its own, named by EXCLUDE).
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.cc)
    foreach(source IN LISTS all_sources)
        if(NOT source IN_LIST tests AND NOT source IN_LIST support)
            set(claimed FALSE)
            foreach(prefix IN LISTS excluded)
                if(source STREQUAL prefix OR source MATCHES "^${prefix}/")
                    set(claimed TRUE)
                endif()
            endforeach()
            if(NOT claimed)
                message(FATAL_ERROR "qm_add_test_folder(${name}): ${source} is neither a *_test.cpp "
                                    "nor named as SUPPORT or EXCLUDE")
            endif()
        endif()
    endforeach()
    add_executable(${name} ${tests} ${support})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Each test runs on its own; GoogleTest's module marks one that skips itself
    # (GTEST_SKIP) as "Skipped" in CTest rather than passed, which the test
    # command's scripts/ctest.sh counts on. The time limit only guards against
    # a hang: far above what the longest test takes on a quarter of a
    # processor under the sanitizers, and above the tests' own guard on a
    # single wait (qm_test::kHangGuard), so no test fails for a slow machine.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                         PROPERTIES TIMEOUT 1500 LABELS ${name})
endfunction()
