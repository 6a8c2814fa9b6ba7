# The running service: the core service thread with its loop and readings
# step, and the program qm4420 around it.
add_library(qm4420_service STATIC core_service_thread.cpp pixel_test.cpp readings_pass.cpp)
target_include_directories(qm4420_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qm4420_service PUBLIC qm4420_core qm4420_common qm4420_routes qm_civetweb vpstatus)

add_executable(qm4420 main.cpp)
target_link_libraries(qm4420 PRIVATE qm4420_service qm4420_entry qm4420_entry_checks qm4420_route_checks)
# Linked as objects, so that the schema registers itself before main.
target_link_libraries(qm4420 PRIVATE qm4420_config_schema)
install(TARGETS qm4420 RUNTIME DESTINATION sbin)

# What the program reads and writes at its fixed paths: the web assets and
# the notice page (with Debian's jQuery), the folder of the configuration
# document and the folder of the pid file.
set(QM_ASSET_FOLDER /srv/qsp/us/qm4420)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${QM_ASSET_FOLDER})
set(QM_JQUERY /usr/share/javascript/jquery/jquery.min.js)
if(EXISTS ${QM_JQUERY})
    install(FILES ${QM_JQUERY} DESTINATION ${QM_ASSET_FOLDER})
else()
    message(WARNING "${QM_JQUERY} is missing (Debian package libjs-jquery): the settings form will lack it")
endif()
install(DIRECTORY DESTINATION /etc/qm4420.d)
install(DIRECTORY DESTINATION /var/run)
