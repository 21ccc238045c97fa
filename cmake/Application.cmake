# The application: the list screen, the item form, the delegate, the ad host and the interface
# files built into the binary (each turned into a source by EmbedInterfaceFile.cmake).

set(CESTOVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedInterfaceFile.cmake)
file(GLOB CESTOVO_INTERFACE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Interface/*.json)
set(CESTOVO_INTERFACE_SOURCES)
foreach(interface IN LISTS CESTOVO_INTERFACE_FILES)
    get_filename_component(name ${interface} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/Interface/${name}.json.cpp)
    add_custom_command(
        OUTPUT ${generated}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${interface} -DOUTPUT=${generated} -DNAME=${name}
                -P ${CESTOVO_EMBED_SCRIPT}
        DEPENDS ${interface} ${CESTOVO_EMBED_SCRIPT}
        COMMENT "Embedding interface file ${name}"
        VERBATIM)
    list(APPEND CESTOVO_INTERFACE_SOURCES ${generated})
endforeach()

file(GLOB CESTOVO_APPLICATION_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/Classes/*.cpp
    ${PROJECT_SOURCE_DIR}/IBSupport/*.cpp)

# An object library, so that every class registration and interface file is linked in: nothing
# names them, and a static library would drop them.
add_library(Application OBJECT
    ${CESTOVO_APPLICATION_SOURCES}
    ${PROJECT_SOURCE_DIR}/Form.cpp
    ${CESTOVO_INTERFACE_SOURCES})
target_include_directories(Application PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Application PUBLIC UIKit Foundation ListData AdBanner)

add_executable(cestovo ${PROJECT_SOURCE_DIR}/main.cpp)
# Terminal is an object library: its launcher registers itself from a static initialiser that
# nothing names, and every object of it is linked in.
target_link_libraries(cestovo PRIVATE Application Terminal)
install(TARGETS cestovo RUNTIME DESTINATION bin)
