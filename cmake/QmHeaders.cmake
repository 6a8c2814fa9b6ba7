# Headers of a library in a folder of src/, published under the folder's name.
#
# qm_publish_headers(<target>)
#
# The sources of src/<name>/ and their users include its headers as
# "<name>/<header>". Publishing src/ itself for that would let every user
# reach the headers of the service's other layers as well, the ones above it
# included. Instead <target> publishes an include folder of its own in the
# build tree, which holds nothing but a link <name> to the source folder.
function(qm_publish_headers target)
    get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/published_headers)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
