# Fails when a source of the Qt programs converts between UTF-8 text and
# QString on its own instead of through qText/utf8Text (qt_text/qt_text.h).
# Run as: cmake -D SRC=<src folder> -P text_crossing.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(SRC "${SRC}" ABSOLUTE)
set(pattern "QString::fromStdString|QString::fromUtf8|\\.toStdString\\(\\)|toUtf8\\(\\)\\.(toStdString|constData|data)\\(")
file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/configurator/*.cpp ${SRC}/configurator/*.h
     ${SRC}/updater/*.cpp ${SRC}/updater/*.h)
set(found "")
foreach(source ${sources})
  file(STRINGS ${SRC}/${source} lines REGEX "${pattern}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "UTF-8 text crosses to QString outside qText/utf8Text:${found}")
endif()
