# cmake -DOBJDUMP=... -DEXECUTABLE=... -P check-imports.cmake
# Fails unless the Windows executable imports only DLLs that every Windows has:
# a statically linked program needs none of MinGW's beside it.
execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "${EXECUTABLE}: no imported DLL found in the objdump output")
endif()
foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" name)
    if(name MATCHES "^(kernel32|msvcrt|ucrtbase|advapi32|user32|shell32|ws2_32|mswsock)\\.dll$"
       OR name MATCHES "^api-ms-win-[a-z0-9-]+\\.dll$")
        message(STATUS "imports ${dll}")
    else()
        message(FATAL_ERROR "${EXECUTABLE} needs ${dll}, which Windows does not provide")
    endif()
endforeach()
