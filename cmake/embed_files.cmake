# Writes OUTPUT, a C++ source holding the bytes of each file in FILES as a
# std::string_view named by NAMES (same order), and beside each its strong
# entity tag (a quoted digest of the bytes) named NAME followed by Tag, in the
# namespace orvanta::NAMESPACE (web_assets when not given). Run with cmake -P.
string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "," ";" NAMES "${NAMES}")
if(NOT NAMESPACE)
  set(NAMESPACE web_assets)
endif()
set(out "// Generated at build time; do not edit.\n#include <string_view>\n\nnamespace orvanta::${NAMESPACE} {\n")
foreach(file name IN ZIP_LISTS FILES NAMES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND out "static const char ${name}_data[] = {${bytes}};\n")
  string(APPEND out "extern const std::string_view ${name}(${name}_data, ${size});\n")
  file(SHA256 "${file}" digest)
  string(SUBSTRING "${digest}" 0 32 digest)
  string(APPEND out "extern const std::string_view ${name}Tag(\"\\\"${digest}\\\"\");\n")
endforeach()
string(APPEND out "}  // namespace orvanta::${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
