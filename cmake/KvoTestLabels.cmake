# Read by CTest after GoogleTest's discovery (tests/CMakeLists.txt): gives
# every test of a test program its area, its kind, "threads" where it runs
# in the thread-sanitizer phase, and the resource locks it holds.
# kvo_label_tests(<tests> <area> <kind> <threads> <locks>)
#   <threads>: which tests are labelled "threads": empty, none; ALL, all;
#   else those of <kind> and, of other kinds, those whose name (without an
#   instantiation's prefix) matches this regular expression.
#   <locks>: a list of <lock>=<suites regular expression>.
function(kvo_label_tests tests area kind threads locks)
  foreach(test IN LISTS tests)
    # The suite: what comes before the first dot, less a parameter index
    # and an instantiation's prefix.
    string(REGEX REPLACE "\\..*$" "" suite "${test}")
    string(REGEX REPLACE "/[0-9]+$" "" suite "${suite}")
    string(REGEX REPLACE "^.*/" "" suite "${suite}")
    set(testkind ${kind})
    if(suite MATCHES "UnderServer$")
      set(testkind server)
    elseif(kind STREQUAL "display" AND suite MATCHES "Program")
      set(testkind program)
    endif()
    set(labels ${area} ${testkind})
    string(REGEX REPLACE "^[^.]*/" "" name "${test}")
    if(threads STREQUAL "ALL" OR testkind STREQUAL kind)
      if(NOT threads STREQUAL "")
        list(APPEND labels threads)
      endif()
    elseif(NOT threads STREQUAL "" AND name MATCHES "${threads}")
      list(APPEND labels threads)
    endif()
    # A suite whose name begins with "Long" runs for minutes of real time:
    # labelled so that a quick run can leave it out, given the time it
    # needs, and started first so that it runs beside the others.
    set(cost "")
    if(suite MATCHES "^Long")
      list(APPEND labels long)
      set_tests_properties("${test}" PROPERTIES TIMEOUT 900)
      set(cost 10000)
    endif()
    set(held "")
    foreach(lock IN LISTS locks)
      string(REGEX REPLACE "=.*$" "" lockname "${lock}")
      string(REGEX REPLACE "^[^=]*=" "" pattern "${lock}")
      if(suite MATCHES "${pattern}")
        list(APPEND held ${lockname})
      endif()
    endforeach()
    if(held)
      # Tests that hold a lock run one after another: that chain starts
      # first, beside everything else, where CTest has no times of its own
      # yet (a fresh build).
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}" RESOURCE_LOCK "${held}" COST 1000)
    elseif(cost)
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}" COST ${cost})
    else()
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()
