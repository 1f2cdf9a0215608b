# Build-time step: fills the form description template with the picture's bytes and, for builds
# without Windows resources, turns the description into a linked-in byte table.
# Inputs: TEMPLATE, PICTURE, OUT_DFM, and optionally OUT_CPP.
file(READ "${PICTURE}" png_hex HEX)
file(SIZE "${PICTURE}" png_size)
if(png_size EQUAL 0)
  message(FATAL_ERROR "The splash picture ${PICTURE} is empty")
endif()

# A 32-bit little-endian byte count comes first.
math(EXPR b0 "${png_size} & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b1 "(${png_size} >> 8) & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b2 "(${png_size} >> 16) & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b3 "(${png_size} >> 24) & 255" OUTPUT_FORMAT HEXADECIMAL)
set(count_hex "")
foreach(b ${b0} ${b1} ${b2} ${b3})
  string(SUBSTRING "${b}" 2 -1 digits)
  string(LENGTH "${digits}" len)
  if(len EQUAL 1)
    set(digits "0${digits}")
  endif()
  string(APPEND count_hex "${digits}")
endforeach()
string(TOUPPER "${count_hex}${png_hex}" all_hex)

# 64 hex digits a line, indented under the property.
string(REGEX REPLACE "([0-9A-F]{64})" "          \\1\n" lines "${all_hex}")
string(REGEX REPLACE "\n([0-9A-F]+)$" "\n          \\1" lines "${lines}")
string(REGEX REPLACE "\n$" "" lines "${lines}")
if(NOT lines MATCHES "^          ")
  set(lines "          ${lines}")
endif()
set(PNGIMAGE0_DATA "${lines}")
configure_file("${TEMPLATE}" "${OUT_DFM}" @ONLY)

if(OUT_CPP)
  file(READ "${OUT_DFM}" dfm_hex HEX)
  file(SIZE "${OUT_DFM}" dfm_size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${dfm_hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUT_CPP}.tmp"
       "// Generated at build time from the form description; do not edit.\n"
       "#include \"linked_resources.h\"\n\n"
       "static const unsigned char Tform1Data[] = {\n${bytes}\n};\n\n"
       "extern \"C\" const TLinkedResource SplashLinkedResources[] = {\n"
       "    {\"TFORM1\", Tform1Data, ${dfm_size}},\n"
       "    {nullptr, nullptr, 0},\n"
       "};\n")
  file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
endif()
