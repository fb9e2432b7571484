# Writes a C++ file that holds the web viewer's script and page as strings, so that the
# program carries them and a page needs no file beside it.
#   cmake -DVIEWER=web/viewer.js -DPAGE=web/page.html -DOUTPUT=WebAssets.cpp -P EmbedWebAssets.cmake
file(READ ${VIEWER} viewer)
file(READ ${PAGE} page)
set(delimiter "panomix_web")
foreach(name viewer page)
  string(FIND "${${name}}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "the ${name} holds the raw string's end, )${delimiter}\"")
  endif()
endforeach()
string(FIND "${viewer}" "</script" closes)
if(NOT closes EQUAL -1)
  message(FATAL_ERROR "the viewer script holds </script, which would end it inside the page")
endif()
file(WRITE ${OUTPUT}.tmp
  "// Made by cmake/EmbedWebAssets.cmake from web/viewer.js and web/page.html.\n"
  "#include \"cli/WebTour.h\"\n\n"
  "namespace panomix::cli {\n\n"
  "const char* WebViewerScript() {\n  return R\"${delimiter}(${viewer})${delimiter}\";\n}\n\n"
  "const char* WebPageTemplate() {\n  return R\"${delimiter}(${page})${delimiter}\";\n}\n\n"
  "}  // namespace panomix::cli\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
