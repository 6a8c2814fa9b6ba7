# The entry point's functions: the command line, daemonising and the pid
# file, the main thread's signal wait, and the program's run from its
# arguments to its exit status. A program linking it also links
# qm4420_entry_checks, which holds the runner that "--test" starts.
add_library(qm4420_entry STATIC entry_options.cpp daemon.cpp program.cpp)
target_include_directories(qm4420_entry PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qm4420_entry PUBLIC qm4420_settings_options qm4420_core qm4420_common tulvar)

# The built-in self-checks of the entry point and the check framework's
# runner that "--test" starts. Linked as objects, so that every check
# registers itself before main runs.
add_library(qm4420_entry_checks OBJECT entry_checks.cpp self_checks.cpp)
target_include_directories(qm4420_entry_checks PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CATCH_INCLUDE_DIR})
target_link_libraries(qm4420_entry_checks PUBLIC qm4420_core qm4420_common)
