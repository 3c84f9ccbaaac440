# The "stage" target lays out the program folder build/rulmo/ beside the binaries that are
# already built there: pictures, help pages, report template and data source file. The database
# is left to its user: ./run.sh puts the demonstration database there when the folder has none
# (so building and testing first does not leave an empty one in its way), and "cmake --install"
# makes an empty one with mkbase.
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

# "cmake --install" lays out the same program folder under the prefix, in RULMO_INSTALL_DIR
# ("rulmo" by default), with an empty database made by mkbase when the folder has none. The
# program writes its settings and data source file beside itself, so the folder must be writable
# by its user: install it where that user owns it (cmake --install build --prefix ~/programs).
set(RULMO_INSTALL_DIR rulmo CACHE STRING "Program folder under the installation prefix")
foreach(program rulmo dsnsetup)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${RULMO_INSTALL_DIR})
  endif()
endforeach()
foreach(item images help reports)
  if(EXISTS ${CMAKE_SOURCE_DIR}/assets/${item})
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/${item} DESTINATION ${RULMO_INSTALL_DIR})
  endif()
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn DESTINATION ${RULMO_INSTALL_DIR})
endif()
if(TARGET mkbase)
  install(CODE "
    set(base \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RULMO_INSTALL_DIR}/base\")
    if(NOT EXISTS \"\${base}\")
      message(STATUS \"Making the empty database: \${base}\")
      execute_process(COMMAND \"$<TARGET_FILE:mkbase>\" \"\${base}\" RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR \"mkbase could not make \${base}\")
      endif()
    endif()")
endif()
