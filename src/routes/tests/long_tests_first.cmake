# Read by CTest after it has listed the tests of routes_tests: the tests that
# send and parse bodies at the largest bounds take longest, most of all under
# the sanitizers, so they start first and the many short tests fill the other
# slots beside them.
foreach(test IN LISTS routes_tests_TESTS)
    if(test MATCHES "^((RoundTrips|LongTokens|StoredForm|DocumentShapes|HeavySettings)\\.|BodyLimits\\.BackupDocuments)")
        set_tests_properties("${test}" PROPERTIES COST 100)
    endif()
endforeach()
