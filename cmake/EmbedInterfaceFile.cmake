# Turns one interface file into a C++ source that registers it as a resource under its base name:
#   cmake -DINPUT=Interface/Start.json -DOUTPUT=Start.json.cpp -DNAME=Start -P EmbedInterfaceFile.cmake
# cmake/Application.cmake runs it for every interface file.
foreach(argument IN ITEMS INPUT OUTPUT NAME)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "EmbedInterfaceFile.cmake needs -D${argument}=...")
    endif()
endforeach()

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
