# Read by CTest after it has listed the tests of core_tests: the end-to-end
# runs of the program take longest, the soak most of all, then the cache's
# documents at the largest bounds and the many fresh processes of the memory
# release race, so they start first and the many short tests fill the other
# slots beside them.
foreach(test IN LISTS core_tests_TESTS)
    if(test MATCHES "^ServiceE2E\\.SteadyPolling")
        set_tests_properties("${test}" PROPERTIES COST 1000)
    elseif(test MATCHES "^(ServiceE2E|ConfigSaveE2E|ReliabilityTest)\\." OR test MATCHES "/(StreamOfChanges|StreamWithAWriteBackOwed|FailedConfigSave)\\.")
        set_tests_properties("${test}" PROPERTIES COST 100)
    elseif(test MATCHES "^CacheTest\\.(StoredForm|FileLarger)" OR test MATCHES "^Kinds/MemoryRelease\\.")
        set_tests_properties("${test}" PROPERTIES COST 50)
    endif()
endforeach()
