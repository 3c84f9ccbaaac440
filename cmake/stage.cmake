# The "stage" target lays out the program folder build/rulmo/ beside the binaries that are
# already built there: pictures, help pages, report template and data source file. The database
# is left to its user: ./run.sh puts the demonstration database there when the folder has none
# (so building and testing first does not leave an empty one in its way); an installed program
# makes its user's own at the first start.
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
foreach(program rulmo dsnsetup)
  if(TARGET ${program})
    list(APPEND stage_depends ${program})
  endif()
endforeach()

add_custom_target(stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RULMO_STAGE_DIR}
  ${stage_steps}
  COMMENT "Staging the program folder ${RULMO_STAGE_DIR}"
  VERBATIM)
if(stage_depends)
  add_dependencies(stage ${stage_depends})
endif()
