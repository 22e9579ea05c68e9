# Copies the S-record file IN to OUT without its termination records (S7, S8, S9), keeping the
# CR LF line ends that objcopy writes.
file(STRINGS ${IN} lines)
set(text "")
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(NOT line MATCHES "^S[789]")
    string(APPEND text "${line}\r\n")
  endif()
endforeach()
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUT} "${text}")
