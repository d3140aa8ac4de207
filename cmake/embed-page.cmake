# cmake -DPAGE_DIR=... -DOUTPUT=... -P embed-page.cmake
# Writes a C++ source that holds every file under PAGE_DIR as bytes, served at its
# path relative to PAGE_DIR (programs/studio/page_files.h).
file(GLOB_RECURSE files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(relative IN LISTS files)
    file(READ ${PAGE_DIR}/${relative} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Lines of 16 bytes keep the generated file readable by a compiler's diagnostics.
    string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
    string(APPEND arrays "const unsigned char kFile${index}[] = {\n${bytes}0x00};\n")
    string(APPEND entries "        {\"/${relative}\", nullptr, kFile${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from the page's folder by cmake/embed-page.cmake: do not edit.
#include \"programs/studio/page_files.h\"

namespace orvalix::studio {

namespace {

${arrays}
} // namespace

const std::vector<PageFile>& page_files() {
    static const std::vector<PageFile> kFiles = {
${entries}    };
    return kFiles;
}

} // namespace orvalix::studio
")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE ${OUTPUT} "${text}")
