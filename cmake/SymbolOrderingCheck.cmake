# Says when a symbol ordering file has gone stale: run after the link of the program it orders,
#   cmake -DPROGRAM=file -DORDER_FILE=file -DNM=nm -DMAX_MISSING_PERCENT=n -DWRITTEN_BY=command
#         -P SymbolOrderingCheck.cmake
# it counts the file's names that are no symbol of the program (renamed, removed or inlined code)
# and warns when more than MAX_MISSING_PERCENT of them are. The linker passes over such a name
# without a word, and the code the file should gather lies spread out again: a cost in speed, not
# a fault, so the build goes on.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} --format=posix --defined-only ${PROGRAM}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(WARNING "${ORDER_FILE} is not checked: ${NM} cannot list the symbols of ${PROGRAM}: ${errors}")
  return()
endif()
# One line per symbol: its name, its type, then its value and size.
string(REGEX REPLACE " [^\n]*" "" symbols "${listing}")
string(REPLACE "\n" ";" symbols "${symbols}")
list(REMOVE_DUPLICATES symbols)
list(REMOVE_ITEM symbols "")
list(LENGTH symbols symbol_count)

file(STRINGS ${ORDER_FILE} names)
list(REMOVE_DUPLICATES names)
list(LENGTH names name_count)

# The names that are no symbol are those that the symbols and the names together have beyond the
# symbols alone.
list(APPEND symbols ${names})
list(REMOVE_DUPLICATES symbols)
list(LENGTH symbols together_count)
math(EXPR missing "${together_count} - ${symbol_count}")

math(EXPR missing_hundredfold "${missing} * 100")
math(EXPR allowed_hundredfold "${name_count} * ${MAX_MISSING_PERCENT}")
if(missing_hundredfold GREATER allowed_hundredfold)
  get_filename_component(program_name ${PROGRAM} NAME)
  message(WARNING "${missing} of the ${name_count} names in ${ORDER_FILE} are no symbol of ${program_name}: the "
                  "list no longer follows the code, and the code it lays out together lies spread out again. "
                  "${WRITTEN_BY} writes it anew.")
endif()
