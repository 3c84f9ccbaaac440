# The "stage" target lays out the program folder build/rulmo/ beside the binaries that are
# already built there: pictures, help pages, report template and data source file. The database
# is left to its user: ./run.sh puts the demonstration database there when the folder has none
# (so building and testing first does not leave an empty one in its way); an installed program
# makes its user's own at the first start.
set(stage_steps)
foreach(item images help reports)
  list(APPEND stage_steps COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets/${item}
       ${RULMO_STAGE_DIR}/${item})
endforeach()
list(APPEND stage_steps COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/rulmo.dsn
     ${RULMO_STAGE_DIR}/rulmo.dsn)
# The reminder at login runs rulmo-report from the program's own folder; rulmo-report runs
# rulmo-report-pdf beside it for the printed report.
list(APPEND stage_steps COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:rulmo-report>
     $<TARGET_FILE:rulmo-report-pdf> ${RULMO_STAGE_DIR}/)

add_custom_target(stage ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RULMO_STAGE_DIR}
  ${stage_steps}
  COMMENT "Staging the program folder ${RULMO_STAGE_DIR}"
  VERBATIM)
add_dependencies(stage rulmo dsnsetup rulmo-report rulmo-report-pdf)
