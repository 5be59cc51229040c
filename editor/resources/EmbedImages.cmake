# Writes OUTPUT, a C++ source holding every SVG file of IMAGE_DIR as a string, so the
# drawings are part of the library and none can go missing. Run with cmake -P.
file(GLOB images RELATIVE ${IMAGE_DIR} ${IMAGE_DIR}/*.svg)
list(SORT images)
set(entries "")
foreach(name ${images})
  file(READ ${IMAGE_DIR}/${name} content)
  string(FIND "${content}" ")svg\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the text that ends the string it is embedded in")
  endif()
  string(APPEND entries "        {\"${name}\", R\"svg(${content})svg\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new
"// Generated from editor/resources/images by EmbedImages.cmake: do not edit.

#include \"editor/resources/ImageResources.h\"

namespace quen::resources {

const std::vector<EmbeddedImage>& embeddedImages()
{
    static const std::vector<EmbeddedImage> images = {
${entries}    };
    return images;
}

} // namespace quen::resources
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
