# qmlcachegen declares a compiled binding's locals in the order of their
# addresses in its own memory, so each run writes a different file for the
# same QML and no checkout hits the compiler cache another filled. The
# wrapper runs it, then sorts each run of plain declarations ("int r2_1;"),
# whose order means nothing to the compiler, so the same QML always makes
# the same C++.
if(TARGET Qt6::qmlcachegen)
  get_target_property(_orvane_qmlcachegen Qt6::qmlcachegen IMPORTED_LOCATION_NONE)
  if(NOT _orvane_qmlcachegen)
    get_target_property(_orvane_qmlcachegen Qt6::qmlcachegen IMPORTED_LOCATION)
  endif()
  if(_orvane_qmlcachegen)
    set(_orvane_wrapper "${CMAKE_BINARY_DIR}/tools/qmlcachegen")
    file(CONFIGURE OUTPUT "${_orvane_wrapper}" @ONLY CONTENT [=[#!/bin/sh
set -e
out=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && out="$argument"
  previous="$argument"
done
"@_orvane_qmlcachegen@" "$@"
case "$out" in
  *.cpp) ;;
  *) exit 0 ;;
esac
awk '
  function flush() { if (n > 0) { cmd = "LC_ALL=C sort"; for (i = 1; i <= n; i++) print block[i] | cmd; close(cmd); n = 0 } }
  /^[A-Za-z_][A-Za-z0-9_:<> ]*[ *&]r[0-9]+_[0-9]+;$/ { block[++n] = $0; next }
  { flush(); print }
  END { flush() }
' "$out" >"$out.sorted"
mv "$out.sorted" "$out"
]=])
    file(CHMOD "${_orvane_wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    foreach(_orvane_config "" _NONE _RELEASE _RELWITHDEBINFO _MINSIZEREL _DEBUG)
      set_property(TARGET Qt6::qmlcachegen PROPERTY IMPORTED_LOCATION${_orvane_config} "${_orvane_wrapper}")
    endforeach()
  endif()
endif()
