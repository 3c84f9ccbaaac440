# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake: compresses one file as Debian wants its
# manual pages and change logs, at the best compression and without the name and time stamp of
# the input (so that the same file makes the same bytes).
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip could not compress ${INPUT}: ${status}")
endif()
