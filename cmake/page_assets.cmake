# quendrava_page_asset_library(<target> <folder>)
# A static library defining embedded_page_assets() over every file under
# <folder>, each brotli-compressed at build time. A missing folder gives an
# empty table (the program then serves nothing) and a warning.
function(quendrava_page_asset_library target folder)
  if(NOT IS_DIRECTORY ${folder})
    message(WARNING "page folder ${folder} does not exist: ${target} embeds no pages")
  endif()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${folder}/*)
  list(SORT _files)
  # Rewritten only when the list changes, so a removed file regenerates too.
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  file(CONFIGURE OUTPUT ${_list} CONTENT "${_files}")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND quendrava_embed_files pages ${folder} ${_out}
    DEPENDS quendrava_embed_files ${_files} ${_list}
    COMMENT "Embedding pages of ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${_out})
  target_link_libraries(${target} PUBLIC quendrava_config)
endfunction()

# quendrava_rgba_source(<out-var> <symbol> <png> <width> <height>)
# Decodes <png> to raw RGBA at build time and embeds it as <symbol>.
function(quendrava_rgba_source out_var symbol png width height)
  find_program(QUENDRAVA_CONVERT convert REQUIRED)
  set(_rgba ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.rgba)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${QUENDRAVA_CONVERT} ${png} -resize ${width}x${height}! -depth 8 rgba:${_rgba}
    COMMAND quendrava_embed_files rgba ${symbol} ${width} ${height} ${_rgba} ${_out}
    DEPENDS quendrava_embed_files ${png}
    COMMENT "Decoding ${png} to RGBA"
    VERBATIM)
  set(${out_var} ${_out} PARENT_SCOPE)
endfunction()
