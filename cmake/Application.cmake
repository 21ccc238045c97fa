# The application: the list screen, the item form, the delegate, the ad host and the interface
# files built into the binary.
#
# Run as a script (cmake -P) this file turns one interface file into a C++ source that registers
# it as a resource under its base name.
if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" bytes HEX)
    string(LENGTH "${bytes}" hexLength)
    math(EXPR size "${hexLength} / 2")
    # Bytes rather than a string literal: any content survives, quotes and delimiters included.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <string>

#include \"Platform/UIKit/UINib.h\"

namespace {
const unsigned char kBytes[] = {
    ${bytes}0x00};
const bool kRegistered = [] {
    UIRegisterInterfaceFile(\"${NAME}\", std::string(reinterpret_cast<const char*>(kBytes), ${size}));
    return true;
}();
}  // namespace
")
    file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.tmp")
    return()
endif()

file(GLOB CESTOVO_INTERFACE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Interface/*.json)
set(CESTOVO_INTERFACE_SOURCES)
foreach(interface IN LISTS CESTOVO_INTERFACE_FILES)
    get_filename_component(name ${interface} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/Interface/${name}.json.cpp)
    add_custom_command(
        OUTPUT ${generated}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${interface} -DOUTPUT=${generated} -DNAME=${name}
                -P ${CMAKE_CURRENT_LIST_FILE}
        DEPENDS ${interface} ${CMAKE_CURRENT_LIST_FILE}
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
target_link_libraries(Application PUBLIC UIKit Foundation ListData)
if(TARGET AdBanner)
    target_link_libraries(Application PUBLIC AdBanner)
endif()

add_executable(cestovo ${PROJECT_SOURCE_DIR}/main.cpp)
target_link_libraries(cestovo PRIVATE Application)
if(TARGET Terminal)
    get_target_property(terminalType Terminal TYPE)
    if(terminalType STREQUAL "STATIC_LIBRARY")
        # The terminal may register its launcher from a static initialiser that nothing names:
        # take the whole archive.
        target_link_libraries(cestovo PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,Terminal>")
    else()
        target_link_libraries(cestovo PRIVATE Terminal)
    endif()
endif()
install(TARGETS cestovo RUNTIME DESTINATION bin)
