# Makes the package afresh in a scratch folder and checks what it holds:
# exactly the executable, the sample configuration and the administrator's
# notes, at the top of the archive, under the versioned name.
#   cmake -DCPACK_COMMAND=... -DBINARY_DIR=... -DPACKAGE_NAME=... -DVERSION=...
#         -DEXECUTABLE=... -DSAMPLE=... -P check_package.cmake

set(scratch ${BINARY_DIR}/test-output/package)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/unpacked)

if(NOT PACKAGE_NAME STREQUAL "Torvane_Uninstall-${VERSION}-win-x64")
  message(FATAL_ERROR "package name ${PACKAGE_NAME} does not show version ${VERSION}")
endif()

execute_process(COMMAND ${CPACK_COMMAND} --config ${BINARY_DIR}/CPackConfig.cmake -B ${scratch}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(zip ${scratch}/${PACKAGE_NAME}.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack did not write ${zip}:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" entries "${listing}")
list(SORT entries)
set(expected ADMIN.md Torvane_Uninstall.exe uninstall_driver.ini.sample)
if(NOT status EQUAL 0 OR NOT entries STREQUAL expected)
  message(FATAL_ERROR "the package holds [${entries}], expected [${expected}]")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${scratch}/unpacked
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package cannot be unpacked")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${scratch}/unpacked/Torvane_Uninstall.exe
                        ${EXECUTABLE} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the packaged executable is not the one built")
endif()

# The sample: the committed text, byte for byte, with Windows line ends.
# (Read as hex: file(READ) leaves carriage returns out of text.)
file(READ ${scratch}/unpacked/uninstall_driver.ini.sample packaged HEX)
file(READ ${SAMPLE} committed)
string(REPLACE "\n" "\r\n" committed_crlf "${committed}")
string(HEX "${committed_crlf}" expected_hex)
if(NOT packaged STREQUAL expected_hex)
  message(FATAL_ERROR "the packaged sample is not the committed one with CR LF line ends")
endif()

# The notes: the version of this build, nothing left unreplaced.
file(READ ${scratch}/unpacked/ADMIN.md notes)
string(FIND "${notes}" "# Torvane_Uninstall ${VERSION}:" heading)
string(REGEX MATCH "@[A-Za-z_]+@" unreplaced "${notes}")
if(heading EQUAL -1 OR unreplaced)
  message(FATAL_ERROR "ADMIN.md does not show version ${VERSION} (or keeps ${unreplaced})")
endif()

message(STATUS "${PACKAGE_NAME}.zip: ${entries}")
