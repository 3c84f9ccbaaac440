# The "stage" target lays out the program folder build/rulmo/ beside the binaries that are
# already built there: pictures, help pages, report template, data source file and, when the
# folder has no base yet, an empty database made by mkbase.
set(stage_steps)
foreach(item images help reports)
  if(EXISTS ${CMAKE_SOURCE_DIR}/assets/${item})
    list(APPEND stage_steps COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets/${item}
         ${RULMO_STAGE_DIR}/${item})
  endif()
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn)
  list(APPEND stage_steps COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn
       ${RULMO_STAGE_DIR}/rulmo.dsn)
endif()

set(stage_depends)
foreach(program rulmo dsnsetup mkbase)
  if(TARGET ${program})
    list(APPEND stage_depends ${program})
  endif()
endforeach()
if(TARGET mkbase)
  list(APPEND stage_steps COMMAND sh -c "test -d '${RULMO_STAGE_DIR}/base' || '$<TARGET_FILE:mkbase>' '${RULMO_STAGE_DIR}/base'")
endif()

add_custom_target(stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RULMO_STAGE_DIR}
  ${stage_steps}
  COMMENT "Staging the program folder ${RULMO_STAGE_DIR}"
  VERBATIM)
if(stage_depends)
  add_dependencies(stage ${stage_depends})
endif()
