# Installing the programs and the examples, and the downloads made from them by
# `cmake --build --preset <preset> --target package` (CPack):
#   Windows (the windows preset): orvalix-windows-x64.zip, everything at the top of
#     the ZIP beside the .exe files, with QUICK-START.txt in Windows line ends, so
#     that unpacking it into C:\coils\orvalix puts orvalix.exe in that folder;
#   Linux (the release preset): orvalix-linux-x86_64.tar.gz, one top folder named
#     like the archive, with bin/ and share/.
# Every target named in ORVALIX_PROGRAMS is installed and packaged.

include(GNUInstallDirs)

if(WIN32)
    set(ORVALIX_PROGRAM_DIR .)
    set(ORVALIX_DATA_DIR .)
    set(ORVALIX_PACKAGE_SYSTEM windows-x64)
    set(CPACK_GENERATOR ZIP)
else()
    set(ORVALIX_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
    set(ORVALIX_DATA_DIR ${CMAKE_INSTALL_DOCDIR})
    set(ORVALIX_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_GENERATOR TGZ)
endif()

install(TARGETS ${ORVALIX_PROGRAMS} RUNTIME DESTINATION ${ORVALIX_PROGRAM_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${ORVALIX_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ORVALIX_DATA_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${ORVALIX_DATA_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot-field ${PROJECT_SOURCE_DIR}/tools/plot-sweep
                 ${PROJECT_SOURCE_DIR}/tools/plot-resonance ${PROJECT_SOURCE_DIR}/tools/validate
        DESTINATION ${ORVALIX_DATA_DIR}/tools)
if(WIN32)
    # Notepad before Windows 10 shows a file with bare LF line ends as one line.
    file(READ ${PROJECT_SOURCE_DIR}/packaging/quick-start-windows.txt ORVALIX_QUICK_START)
    string(REPLACE "\n" "\r\n" ORVALIX_QUICK_START "${ORVALIX_QUICK_START}")
    file(WRITE ${PROJECT_BINARY_DIR}/QUICK-START.txt "${ORVALIX_QUICK_START}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/packaging/quick-start-windows.txt)
    install(FILES ${PROJECT_BINARY_DIR}/QUICK-START.txt DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME orvalix)
set(CPACK_PACKAGE_VENDOR orvalix)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Resonant frequency of a Tesla coil's secondary")
set(CPACK_PACKAGE_FILE_NAME orvalix-${ORVALIX_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The tar.gz unpacks into one folder named like the archive; the ZIP is unpacked
# into a folder the user names (Windows' "Extract All" asks for it).
if(WIN32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# For tools/check-package: the programs the archive must hold.
string(REPLACE ";" "\n" ORVALIX_PROGRAM_LINES "${ORVALIX_PROGRAMS}")
file(WRITE ${PROJECT_BINARY_DIR}/package/programs.txt "${ORVALIX_PROGRAM_LINES}\n")
