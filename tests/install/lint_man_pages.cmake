# Every manual page must pass mandoc's lint without a warning or an error. (Style hints are left
# out: one of them is a reference to a page that is not installed on the machine yet.)
#   cmake -DMANDOC=... -DPAGES=... -P lint_man_pages.cmake
if(NOT PAGES)
  message(FATAL_ERROR "no manual pages to check")
endif()
set(problems "")
foreach(page IN LISTS PAGES)
  execute_process(COMMAND "${MANDOC}" -T lint -W warning "${page}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    string(APPEND problems "${page} (status ${status}):\n${output}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
