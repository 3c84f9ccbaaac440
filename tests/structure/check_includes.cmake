cmake_minimum_required(VERSION 3.25)
# Checks that every file of a program folder includes only its own folder and the folders it links.
# Run as: cmake -DSOURCE_ROOT=<root> -DRULES=<rules> -P check_includes.cmake
# RULES: one entry per folder, "folder=allowed+allowed", entries separated by ";" passed as "|".
# Prints one line per forbidden include and fails when there is any.
string(REPLACE "|" ";" rules "${RULES}")
set(folders)
foreach(rule ${rules})
  string(REGEX REPLACE "=.*" "" folder "${rule}")
  list(APPEND folders ${folder})
endforeach()
# Folders of the project that a program folder never includes unless it links them; a folder of
# sub-folders (db/vtab) counts, and so does the folder that holds them (db).
set(project_folders ${folders} tests tools assets)
foreach(folder ${folders})
  if(folder MATCHES "/")
    string(REGEX REPLACE "/[^/]*$" "" parent "${folder}")
    list(APPEND project_folders ${parent})
  endif()
endforeach()

set(forbidden 0)
foreach(rule ${rules})
  string(REGEX REPLACE "=.*" "" folder "${rule}")
  string(REGEX REPLACE "^[^=]*=" "" allowed "${rule}")
  string(REPLACE "+" ";" allowed "${allowed}")
  file(GLOB_RECURSE files RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/${folder}/*.h ${SOURCE_ROOT}/${folder}/*.cpp
       ${SOURCE_ROOT}/${folder}/*.in)
  foreach(file ${files})
    file(STRINGS ${SOURCE_ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
      # The folder included: its sub-folder where that is a folder of the rules (db/query), else
      # its first part.
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*" "\\1" used "${line}")
      if(line MATCHES "^[^\"]*\"([^\"/]+/[^\"/]+)/" AND CMAKE_MATCH_1 IN_LIST folders)
        set(used ${CMAKE_MATCH_1})
      endif()
      if(used STREQUAL folder OR NOT used IN_LIST project_folders OR used IN_LIST allowed)
        continue()
      endif()
      string(STRIP "${line}" line)
      message("${file}: ${line}: ${folder}/ links only: ${allowed}")
      math(EXPR forbidden "${forbidden} + 1")
    endforeach()
  endforeach()
endforeach()
if(forbidden GREATER 0)
  message(FATAL_ERROR "${forbidden} include(s) of folders that are not linked")
endif()
message("Includes keep to the link graph: ${rules}")
